// Fuzzes ReadCatalog with the input as the instrument's reply to ":DATA:CAT?". Checks that every
// whole 60-byte entry that arrived, and no other, is in the catalog as ParseCatalogEntry reads it,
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
    if (size > TFuzzLine::MaxInput)
        return 0;
    const std::string_view stream(reinterpret_cast<const char*>(data), size);
    const TBlockHeaderModel header = ModelBlockHeader(stream);

    TFuzzLine link;
    link.ReplyAfterCommand(data, size);
    TCheckedProgress progress;

    std::vector<TCatalogRecord> catalog;
    const bool timedOut =
        ReadAsModelled(header, [&] { ReadCatalog(link.Port, progress, catalog); });
    link.EndReply();
    progress.CheckFinished();
    FUZZ_CHECK(link.TakeSent() == ":DATA:CAT?\n");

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
        FUZZ_CHECK(link.Unread() == left);
    }
    return 0;
}
