// Fuzzes ReadCatalog with the input as the instrument's reply to ":DATA:CAT?". Checks that every
// whole 60-byte entry that arrived, and no other, is in the catalog as ParseCatalogEntry reads it,
// that the trailer is taken and nothing more, and that the progress window is closed.

#include "support/BlockOutcome.h"
#include "support/CheckedProgress.h"
#include "support/FuzzCheck.h"
#include "support/PtyLink.h"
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
    if (size > TPtyLink::MaxInput)
        return 0;
    const std::string_view stream(reinterpret_cast<const char*>(data), size);
    const TBlockHeaderModel header = ModelBlockHeader(stream);

    TPtyLink& link = PtyLink();
    // The first read waits for the hand-over; once the header is in, so is everything else.
    link.Port.ReadTimeout = header.Outcome == TBlockHeaderModel::TimesOut ? 2 : 1000;
    link.ReplyAfterCommand(data, size);
    TCheckedProgress progress;
    progress.OnRange = [&](int) {
        link.AwaitDelivery(header.BodyOffset);
        link.Port.ReadTimeout = 2;
    };

    std::vector<TCatalogRecord> catalog;
    const bool timedOut =
        ReadAsModelled(header, [&] { ReadCatalog(link.Port, progress, catalog); });
    link.EndReply();
    progress.CheckFinished();
    FUZZ_CHECK(link.TakeSent(11) == ":DATA:CAT?\n");

    if (header.Outcome != TBlockHeaderModel::Valid) {
        FUZZ_CHECK(catalog.empty());
        FUZZ_CHECK(timedOut == (header.Outcome == TBlockHeaderModel::TimesOut));
        return 0;
    }
    const TBlockBodyModel body =
        ModelBlockBody(header.Length, CatalogEntrySize, size - header.BodyOffset);
    FUZZ_CHECK(catalog.size() == body.PiecesArriving);
    FUZZ_CHECK(timedOut == !body.Completes);
    for (size_t i = 0; i < catalog.size(); ++i) {
        const TCatalogRecord expected = ParseCatalogEntry(
            stream.substr(header.BodyOffset + i * CatalogEntrySize, CatalogEntrySize));
        FUZZ_CHECK(std::memcmp(&catalog[i], &expected, sizeof expected) == 0);
    }
    if (body.Completes) {
        const size_t left = size - header.BodyOffset - body.BytesTaken;
        FUZZ_CHECK(link.Unread(left) == left);
    }
    return 0;
}
