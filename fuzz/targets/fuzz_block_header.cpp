// Fuzzes ReadBlockHeader with the input as the bytes arriving on the port, and checks the outcome
// against the framing: the length of a well-formed header, the header message after only two
// bytes for a bad marker or digit, a refusal for a length field that is no whole number or is
// below zero.

#include "support/FuzzCheck.h"
#include "support/FuzzLine.h"
#include "support/StreamModel.h"

#include "protocol/CommandChannel.h"
#include "serial/uComPort.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > TFuzzLine::MaxInput)
        return 0;
    TFuzzLine link;
    link.Load(data, size);
    const std::string_view stream(reinterpret_cast<const char*>(data), size);
    const TBlockHeaderModel model = ModelBlockHeader(stream);

    try {
        const int32_t length = ReadBlockHeader(link.Port);
        FUZZ_CHECK(model.Outcome == TBlockHeaderModel::Valid);
        FUZZ_CHECK(length >= 0 && static_cast<uint32_t>(length) == model.Length);
        FUZZ_CHECK(link.Unread() == size - model.BodyOffset);
    } catch (const EComPort& e) {
        FUZZ_CHECK(e.ErrorCode == 9998);
        FUZZ_CHECK(model.Outcome == TBlockHeaderModel::TimesOut);
    } catch (const Exception& e) {
        if (model.Outcome == TBlockHeaderModel::BadMarker) {
            FUZZ_CHECK(e.Message == InvalidBlockHeaderMessage);
            FUZZ_CHECK(link.Unread() == size - 2);
        } else {
            FUZZ_CHECK(model.Outcome == TBlockHeaderModel::BadLength);
            FUZZ_CHECK(e.Message == InvalidBlockHeaderMessage ||
                       e.Message == "'" + model.LengthText + "' is not a valid integer value");
            FUZZ_CHECK(link.Unread() == size - model.BodyOffset);
        }
    }
    return 0;
}
