// Fuzzes ParseCatalogEntry with exactly 60 bytes in a heap block of their own, so that any read
// past the entry is an AddressSanitizer report. Also checks that the bytes after the entry play no
// part when they are readable, and that an entry that does not even start with a number gives a
// zeroed record.

#include "support/FuzzCheck.h"

#include "protocol/Records.h"

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace {

bool SameRecord(const TCatalogRecord& a, const TCatalogRecord& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Text that would change the last fields if the parse ran on past the entry.
const char Continuation[] = "123456789,#H7F,#H7F,#H7F,1.5,2.5,3.5,4.5\n";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > CatalogEntrySize)
        return 0;
    // Short inputs are padded with blanks, as the instrument pads its entries.
    std::unique_ptr<char[]> entry(new char[CatalogEntrySize]);
    std::memset(entry.get(), ' ', CatalogEntrySize);
    std::memcpy(entry.get(), data, size);
    const TCatalogRecord record =
        ParseCatalogEntry(std::string_view(entry.get(), CatalogEntrySize));

    std::string followed(entry.get(), CatalogEntrySize);
    followed += Continuation;
    const TCatalogRecord again =
        ParseCatalogEntry(std::string_view(followed.data(), CatalogEntrySize));
    FUZZ_CHECK(SameRecord(record, again));

    if (std::isalpha(static_cast<unsigned char>(entry[0])))
        FUZZ_CHECK(SameRecord(record, TCatalogRecord{}));
    return 0;
}
