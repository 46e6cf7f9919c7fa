#pragma once
// How a block reader must end, given what the header model says of the stream.

#include "support/FuzzCheck.h"
#include "support/StreamModel.h"

#include "platform/Exception.h"
#include "serial/uComPort.h"

// Runs `read` and checks that it ended as the model says; returns whether it timed out.
template <class TRead> bool ReadAsModelled(const TBlockHeaderModel& header, TRead&& read) {
    try {
        read();
        FUZZ_CHECK(header.Outcome == TBlockHeaderModel::Valid);
    } catch (const EComPort& e) {
        FUZZ_CHECK(e.ErrorCode == 9998);
        return true;
    } catch (const Exception&) {
        FUZZ_CHECK(header.Outcome == TBlockHeaderModel::BadMarker ||
                   header.Outcome == TBlockHeaderModel::BadLength);
    }
    return false;
}
