#pragma once
// The instrument's own failures, typed so that a caller can tell a refusal from a broken answer;
// each still carries the message the operator is shown (Windows-1250), so a caller that only
// shows failures needs to know neither.

#include "platform/Exception.h"

#include <string>

// An acknowledged command answered with text: the instrument's line, exactly as sent.
class ERefusal : public Exception {
public:
    explicit ERefusal(std::string line) : Exception(std::move(line)) {}
    const std::string& Line() const { return Message; }
};

enum class TProtocolFault {
    InvalidBlockHeader, // a block answer that does not begin with "#" and a digit
    AnswerTooLong,      // an answer line, or a stream of bytes, that never ends
    AnswerTooSlow,      // an answer line still unfinished when it should long be complete
};

// An answer that breaks the framing of the command channel.
class EProtocolFault : public Exception {
public:
    explicit EProtocolFault(TProtocolFault kind, std::string read = {});
    TProtocolFault Kind;
    // What was read where the block header should be: a refusal's line begins there.
    std::string Read;
};
