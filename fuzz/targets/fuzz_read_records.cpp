// Fuzzes ReadRecords: the first four input bytes are the catalog index (little-endian), the rest
// is the instrument's reply to ":DATA:REC? <index>,1". Checks the request text, that every whole
// 16-byte sample that arrived is kept byte for byte with its analog value turned to native order,
// that the trailer is taken and nothing more, and that the progress window is closed.

#include "support/BlockOutcome.h"
#include "support/CheckedProgress.h"
#include "support/FuzzCheck.h"
#include "support/FuzzLine.h"
#include "support/StreamModel.h"

#include "protocol/Records.h"
#include "serial/uComPort.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4 || size > TFuzzLine::MaxInput)
        return 0;
    const uint32_t index = static_cast<uint32_t>(data[0]) | static_cast<uint32_t>(data[1]) << 8 |
                           static_cast<uint32_t>(data[2]) << 16 |
                           static_cast<uint32_t>(data[3]) << 24;
    const std::string_view stream(reinterpret_cast<const char*>(data + 4), size - 4);
    const TBlockHeaderModel header = ModelBlockHeader(stream);

    TFuzzLine link;
    link.ReplyAfterCommand(data + 4, size - 4);
    TCheckedProgress progress;

    std::vector<TFSData> records;
    const bool timedOut =
        ReadAsModelled(header, [&] { ReadRecords(link.Port, progress, index, records); });
    link.EndReply();
    progress.CheckFinished();
    const std::string request = ":DATA:REC? " + std::to_string(index) + ",1\n";
    FUZZ_CHECK(link.TakeSent() == request);

    if (header.Outcome != TBlockHeaderModel::Valid) {
        FUZZ_CHECK(records.empty());
        FUZZ_CHECK(timedOut == (header.Outcome == TBlockHeaderModel::TimesOut));
        return 0;
    }
    const TBlockBodyModel body =
        ModelBlockBody(header.Length, sizeof(TFSData), stream.size() - header.BodyOffset);
    FUZZ_CHECK(records.size() == body.PiecesArriving);
    FUZZ_CHECK(timedOut == !body.Completes);
    for (size_t i = 0; i < records.size(); ++i) {
        const char* wire = stream.data() + header.BodyOffset + i * sizeof(TFSData);
        const auto* kept = reinterpret_cast<const unsigned char*>(&records[i]);
        FUZZ_CHECK(std::memcmp(kept, wire, 12) == 0);
        for (size_t b = 0; b < 4; ++b)
            FUZZ_CHECK(kept[12 + b] == static_cast<unsigned char>(wire[15 - b]));
    }
    if (body.Completes) {
        const size_t left = stream.size() - header.BodyOffset - body.BytesTaken;
        FUZZ_CHECK(link.Unread() == left);
    }
    return 0;
}
