/*
 * Turns the program's failures into Python exceptions and routes SIGINT to a cancel token while an
 * exchange runs. A failure is copied inside its catch, carried out of the stretch that runs
 * without the GIL, and translated once the GIL is held again, because building Python objects
 * needs it. The signal handler finds its token through one process-wide pointer, which nested
 * guards save and restore like a stack.
 */
#include "Exchange.h"

#include "session/Texts.h"

#include "platform/Cp1250.h"
#include "protocol/Failures.h"
#include "serial/uComPort.h"

#include <csignal>

namespace py = pybind11;

namespace {

const char* FaultName(TProtocolFault kind) {
    switch (kind) {
    case TProtocolFault::InvalidBlockHeader:
        return "invalid_block_header";
    case TProtocolFault::AnswerTooLong:
        return "answer_too_long";
    case TProtocolFault::AnswerTooSlow:
        return "answer_too_slow";
    }
    return "unknown";
}

// The token of the exchange under way, which SIGINT cancels.
TCancelToken* volatile InterruptedToken = nullptr;
extern "C" void OnInterrupt(int) {
    // The pointer is read once, so the null test and the call use the same token.
    if (TCancelToken* token = InterruptedToken)
        token->Cancel();
}

} // namespace

[[noreturn]] void Raise(const char* name, const std::string& utf8, py::object line, py::object kind,
                        py::object reason) {
    py::object cls = py::module_::import("varnik.errors").attr(name);
    py::object error = cls(utf8, line, kind, reason);
    // The error indicator must be set before the throw, since error_already_set picks up the
    // pending Python error when it is constructed.
    PyErr_SetObject(cls.ptr(), error.ptr());
    throw py::error_already_set();
}

[[noreturn]] void Translate(const Exception& e, const std::string& heading) {
    std::string text = Cp1250ToUtf8(heading + FailureText(e));
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    // The casts look at the dynamic type, which is why CopyFailure keeps it. A type matched by
    // none of them is raised as VarnikError.
    if (const auto* refusal = dynamic_cast<const ERefusal*>(&e))
        Raise("InstrumentError", text, py::str(Cp1250ToUtf8(refusal->Line())));
    if (const auto* fault = dynamic_cast<const EProtocolFault*>(&e))
        Raise("ProtocolError", text, py::none(), py::str(FaultName(fault->Kind)));
    if (const auto* port = dynamic_cast<const EComPort*>(&e))
        Raise("PortError", text, py::none(), py::int_(port->ErrorCode),
              port->SystemError
                  ? py::object(py::str(Cp1250ToUtf8(PortSystemErrorText(port->SystemError))))
                  : py::object(py::none()));
    Raise("VarnikError", text);
}

std::unique_ptr<Exception> CopyFailure(const Exception& e) {
    // The bare throw rethrows the exception in flight so that the handlers see its real type; with
    // none in flight it would end the process. An unlisted type is reduced to its Exception part.
    try {
        throw;
    } catch (const ERefusal& r) {
        return std::make_unique<ERefusal>(r);
    } catch (const EProtocolFault& f) {
        return std::make_unique<EProtocolFault>(f);
    } catch (const EComPort& p) {
        return std::make_unique<EComPort>(p);
    } catch (...) {
    }
    return std::make_unique<Exception>(e);
}

void RaiseInterrupted() {
    PyErr_SetNone(PyExc_KeyboardInterrupt);
    throw py::error_already_set();
}

struct TInterruptCancels::TSaved {
    struct sigaction Old {};
    TCancelToken* Previous = nullptr;
};

TInterruptCancels::TInterruptCancels(TCancelToken& token) : Saved(std::make_unique<TSaved>()) {
    struct sigaction ours {};
    ours.sa_handler = OnInterrupt;
    sigemptyset(&ours.sa_mask);
    // The token is in place before the handler is installed, so the handler never runs ahead of
    // it.
    Saved->Previous = InterruptedToken;
    InterruptedToken = &token;
    sigaction(SIGINT, &ours, &Saved->Old);
}

TInterruptCancels::~TInterruptCancels() {
    // The old handler returns before the pointer changes, the reverse of construction. Nested
    // guards must therefore end in the reverse order of their creation.
    sigaction(SIGINT, &Saved->Old, nullptr);
    InterruptedToken = Saved->Previous;
}
