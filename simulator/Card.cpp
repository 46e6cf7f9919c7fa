/*
 * Turns the card's recordings into one byte string and back. SaveCard builds the whole image in
 * memory with a TWriter before it opens the file, and LoadCard reads the whole file first and then
 * walks it with a TReader, whose single position only moves forward. The two go through the fields
 * in the same order, so a change to one needs the same change in the other and in SettingsSize.
 * LoadCard checks counts against the bytes left before it allocates for them, and it returns only
 * when the last byte is used up.
 */
#include "simulator/Card.h"

#include "platform/AtomicFile.h"
#include "platform/Exception.h"
#include "simulator/Wire.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace {

constexpr char Magic[] = "VARNIKCARD";
// Leaves out the terminating null, which sizeof counts but the file does not hold: 10 bytes.
constexpr size_t MagicSize = sizeof Magic - 1;
constexpr uint16_t Version = 1;
// One recording's settings in the order SaveCard writes them, 23 bytes in all.
constexpr size_t SettingsSize = 1 + 4 + 4 + 1 + 1 + 4 + 4 + 4;

class TWriter {
public:
    void Bytes(const void* data, size_t count) {
        Out.append(static_cast<const char*>(data), count);
    }
    void U8(uint8_t v) { Out += char(v); }
    void U16(uint16_t v) { Le(v, 2); }
    void U32(uint32_t v) { Le(v, 4); }
    void U64(uint64_t v) { Le(v, 8); }
    // Stores the bit pattern, so a value comes back exactly as it was, with no rounding through
    // text.
    void F32(float v) {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        U32(bits);
    }
    std::string Out;

private:
    // Shifting makes the result independent of the host's byte order: U16(0x0102) appends 02, then
    // 01.
    void Le(uint64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            Out += char(v >> (8 * i));
    }
};

class TReader {
public:
    TReader(const std::string& data, const std::string& path) : Data(data), Path(path) {}
    const char* Take(size_t count) {
        // Pos never passes the end, so the subtraction cannot wrap, while Pos + count could for a
        // huge count.
        if (count > Data.size() - Pos)
            Fail("it ends early");
        const char* p = Data.data() + Pos;
        Pos += count;
        return p;
    }
    uint64_t Le(int bytes) {
        // Unsigned, because a signed char from 0x80 up would be sign-extended and set all the
        // higher bits of the result.
        const auto* p = reinterpret_cast<const unsigned char*>(Take(size_t(bytes)));
        uint64_t v = 0;
        for (int i = 0; i < bytes; ++i)
            v |= uint64_t(p[i]) << (8 * i);
        return v;
    }
    float F32() {
        const auto bits = uint32_t(Le(4));
        float v;
        std::memcpy(&v, &bits, 4);
        return v;
    }
    size_t Left() const { return Data.size() - Pos; }
    [[noreturn]] void Fail(const std::string& why) const {
        throw std::runtime_error("the card file " + Path + " is not valid: " + why);
    }

private:
    // References, not copies: both strings must outlive the reader.
    const std::string& Data;
    const std::string& Path;
    size_t Pos = 0;
};

bool InRange(float v, double low, double high) {
    return std::isfinite(v) && v >= low && v <= high;
}

} // namespace

void SaveCard(const std::string& path, const std::vector<TCardRecording>& card) {
    TWriter w;
    w.Bytes(Magic, MagicSize);
    w.U16(Version);
    w.U32(uint32_t(card.size()));
    for (const TCardRecording& recording : card) {
        const TTriggerSettings& s = recording.Settings;
        w.U8(s.TriggerSource);
        w.U32(uint32_t(s.Count));
        w.F32(s.Timer);
        w.U8(s.ExtRising);
        w.U8(s.ExtFalling);
        w.F32(s.AlarmLow);
        w.F32(s.AlarmHigh);
        w.F32(s.AlarmTInt);
        w.U64(recording.Samples.size());
        // The pointer is taken after the resize, which may move the buffer, and nothing is
        // appended while it is in use.
        const size_t at = w.Out.size();
        w.Out.resize(at + recording.Samples.size() * sizeof(TFSData));
        char* out = w.Out.data() + at;
        for (const TFSData& sample : recording.Samples) {
            EncodeSample(sample, out);
            out += sizeof(TFSData);
        }
    }
    try {
        TAtomicFile file(path, "cannot create the card file " + path);
        if (std::fwrite(w.Out.data(), 1, w.Out.size(), file.Stream()) != w.Out.size())
            throw Exception("cannot write the card file " + path);
        // Reached only when every byte was accepted; a short write throws before the commit.
        file.Commit("cannot write the card file " + path);
    } catch (const Exception& e) {
        throw std::runtime_error(e.Message);
    }
}

std::vector<TCardRecording> LoadCard(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot open the card file " + path + ": " + std::strerror(errno));
    const std::string data{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad())
        throw std::runtime_error("cannot read the card file " + path);
    TReader r(data, path);
    if (data.size() < MagicSize || std::memcmp(r.Take(MagicSize), Magic, MagicSize) != 0)
        r.Fail("no card magic");
    if (const auto version = r.Le(2); version != Version)
        r.Fail("version " + std::to_string(version) + " is not known");
    const uint64_t count = r.Le(4);
    // A recording takes at least 23 + 8 = 31 bytes, its settings and its sample count. With 100
    // bytes left, a count above 3 is refused before the vector below allocates for it.
    if (count > r.Left() / (SettingsSize + 8))
        r.Fail("more recordings than the file holds");
    std::vector<TCardRecording> card(count);
    uint64_t total = 0;
    for (TCardRecording& recording : card) {
        TTriggerSettings& s = recording.Settings;
        s.TriggerSource = uint8_t(r.Le(1));
        s.Count = int32_t(uint32_t(r.Le(4)));
        s.Timer = r.F32();
        s.ExtRising = uint8_t(r.Le(1));
        s.ExtFalling = uint8_t(r.Le(1));
        s.AlarmLow = r.F32();
        s.AlarmHigh = r.F32();
        s.AlarmTInt = r.F32();
        // The limits match those the trigger commands enforce, and 0x7F covers the seven sources
        // SetSource knows.
        if (s.TriggerSource > 0x7F || s.Count < 0 || !InRange(s.Timer, 0, 86400) ||
            !InRange(s.AlarmLow, -10, 10) || !InRange(s.AlarmHigh, -10, 10) ||
            !InRange(s.AlarmTInt, 0, 86400))
            r.Fail("settings out of range");
        const uint64_t samples = r.Le(8);
        // Dividing what is left, instead of multiplying the count, keeps a huge count from
        // overflowing.
        if (samples > r.Left() / sizeof(TFSData))
            r.Fail("more samples than the file holds");
        total += samples;
        if (total > TInstrument::CardCapacity)
            r.Fail("more samples than the card holds");
        recording.Samples.resize(samples);
        const char* p = r.Take(samples * sizeof(TFSData));
        for (TFSData& sample : recording.Samples) {
            sample = DecodeSample(p);
            p += sizeof(TFSData);
        }
    }
    if (r.Left() != 0)
        r.Fail("trailing bytes");
    return card;
}
