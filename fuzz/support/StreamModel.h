#pragma once
// What the instrument's framing makes of a byte stream, worked out independently of the code under
// test so that the targets can check outcomes, not only survive them.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The definite-length block header at the start of a stream: "#", one digit n, n length digits.
struct TBlockHeaderModel {
    enum EOutcome {
        TimesOut,  // the stream ends inside the header
        BadMarker, // the first byte is not "#" or the second no digit: only two bytes are read
        BadLength, // the n length bytes are no whole number of at least zero (or n is 0)
        Valid,     // Length holds the announced byte count
    } Outcome;
    size_t BodyOffset = 0; // bytes the header takes (2 + n) once its digit count is known
    uint32_t Length = 0;
    std::string LengthText;
};

inline TBlockHeaderModel ModelBlockHeader(std::string_view stream) {
    TBlockHeaderModel m{TBlockHeaderModel::TimesOut, 0, 0, {}};
    if (stream.size() < 2)
        return m;
    if (stream[0] != '#' || stream[1] < '0' || stream[1] > '9') {
        m.Outcome = TBlockHeaderModel::BadMarker;
        return m;
    }
    const size_t digits = static_cast<size_t>(stream[1] - '0');
    m.BodyOffset = 2 + digits;
    if (stream.size() < m.BodyOffset)
        return m;
    m.LengthText = std::string(stream.substr(2, digits));
    // The common conversion takes one sign; a length below zero is refused all the same.
    std::string_view text = m.LengthText;
    const bool negative = !text.empty() && text.front() == '-';
    if (!text.empty() && (text.front() == '+' || text.front() == '-'))
        text.remove_prefix(1);
    m.Outcome = text.empty() ? TBlockHeaderModel::BadLength : TBlockHeaderModel::Valid;
    for (char c : text) {
        if (c < '0' || c > '9') {
            m.Outcome = TBlockHeaderModel::BadLength;
            break;
        }
        m.Length =
            m.Length * 10 + static_cast<uint32_t>(c - '0'); // nine digits at most: no overflow
    }
    if (negative && m.Length != 0)
        m.Outcome = TBlockHeaderModel::BadLength;
    if (m.Outcome != TBlockHeaderModel::Valid)
        m.Length = 0;
    return m;
}

// A block body read in pieces of `pieceSize` while the total is below the announced length, then
// one trailer byte. Given how many body bytes the stream holds, how many pieces arrive whole and
// whether the trailer does too.
struct TBlockBodyModel {
    size_t PiecesAnnounced = 0; // ceil(length / pieceSize)
    size_t PiecesArriving = 0;
    bool Completes = false; // every piece and the trailer byte arrive
    size_t BytesTaken = 0;  // body and trailer bytes the reader takes when it completes
};

inline TBlockBodyModel ModelBlockBody(uint32_t length, size_t pieceSize, size_t available) {
    TBlockBodyModel m;
    m.PiecesAnnounced = (static_cast<size_t>(length) + pieceSize - 1) / pieceSize;
    m.PiecesArriving = std::min(m.PiecesAnnounced, available / pieceSize);
    m.BytesTaken = m.PiecesAnnounced * pieceSize + 1;
    m.Completes = available >= m.BytesTaken;
    return m;
}

// The stream cut into the lines that ReadUntil with "\n" would return, plus the offset just past
// each line's line feed; bytes after the last line feed form no line. With `maxLine`, the lines
// end before the first one longer than that (whether or not a line feed ever ends it).
struct TLines {
    std::vector<std::string> Text;
    std::vector<size_t> End;
    bool TooLong = false; // a line longer than `maxLine` follows those in Text
};

inline TLines SplitLines(std::string_view stream, size_t maxLine = SIZE_MAX) {
    TLines lines;
    size_t begin = 0;
    for (size_t i = 0; i < stream.size(); ++i) {
        if (i - begin == maxLine && stream[i] != '\n') {
            lines.TooLong = true;
            return lines;
        }
        if (stream[i] == '\n') {
            lines.Text.emplace_back(stream.substr(begin, i - begin));
            lines.End.push_back(i + 1);
            begin = i + 1;
        }
    }
    return lines;
}
