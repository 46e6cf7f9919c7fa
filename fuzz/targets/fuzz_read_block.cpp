// Fuzzes the shared block transfer (ReadBlock) the way the instrument answers: the reply arrives
// after the query, whatever was purged before. The first input byte picks the piece size. Checks
// the announced length, every piece's size and bytes, the trailer, the progress window, and that
// a length the stream cannot fill ends in the port's time-out with the whole pieces delivered.

#include "support/BlockOutcome.h"
#include "support/CheckedProgress.h"
#include "support/FuzzCheck.h"
#include "support/FuzzLine.h"
#include "support/StreamModel.h"

#include "protocol/CommandChannel.h"
#include "serial/uComPort.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace {
const std::string CatalogQuery = ":DATA:CAT?";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > TFuzzLine::MaxInput)
        return 0;
    const size_t pieceSize = 1 + data[0] % 64;
    const std::string_view stream(reinterpret_cast<const char*>(data + 1), size - 1);
    const TBlockHeaderModel header = ModelBlockHeader(stream);

    TFuzzLine link;
    link.ReplyAfterCommand(data + 1, size - 1);

    TCheckedProgress progress;
    int lengths = 0;
    uint32_t announced = 0;
    size_t pieces = 0, offset = header.BodyOffset;
    const bool timedOut = ReadAsModelled(header, [&] {
        ReadBlock(
            link.Port, progress, "caption", CatalogQuery, pieceSize,
            [&](uint32_t length) {
                FUZZ_CHECK(pieces == 0);
                ++lengths;
                announced = length;
            },
            [&](char* piece, size_t count) {
                FUZZ_CHECK(count == pieceSize);
                FUZZ_CHECK(offset + count <= stream.size());
                FUZZ_CHECK(std::memcmp(piece, stream.data() + offset, count) == 0);
                offset += count;
                ++pieces;
            });
    });
    link.EndReply();
    progress.CheckFinished();
    FUZZ_CHECK(link.TakeSent() == CatalogQuery + "\n");

    if (header.Outcome != TBlockHeaderModel::Valid) {
        FUZZ_CHECK(lengths == 0 && pieces == 0);
        FUZZ_CHECK(timedOut == (header.Outcome == TBlockHeaderModel::TimesOut));
        return 0;
    }
    FUZZ_CHECK(lengths == 1 && announced == header.Length);
    FUZZ_CHECK(progress.Ranges == 1);
    const TBlockBodyModel body =
        ModelBlockBody(header.Length, pieceSize, stream.size() - header.BodyOffset);
    FUZZ_CHECK(pieces == body.PiecesArriving);
    FUZZ_CHECK(timedOut == !body.Completes);
    if (body.Completes) {
        const size_t left = stream.size() - header.BodyOffset - body.BytesTaken;
        FUZZ_CHECK(link.Unread() == left);
    }
    return 0;
}
