#include "cli/RunContext.h"

#include "cli/Console.h"
#include "cli/DrainNotes.h"
#include "cli/TerminalProgress.h"
#include "session/Texts.h"

#include "platform/Cp1250.h"
#include "platform/IniFile.h"
#include "platform/IniLocation.h"
#include "platform/SystemError.h"

#include <cerrno>
#include <filesystem>

namespace fs = std::filesystem;

void Print(FILE* out, const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), out);
}

namespace {

void RequireReadable(const TIniFile& ini) {
    std::string reason;
    switch (ini.Problem()) {
    case TIniFile::TProblem::None:
        if (ini.Missing())
            reason = SystemErrorText(ENOENT);
        break;
    case TIniFile::TProblem::NotAFile:
    case TIniFile::TProblem::TooLarge:
        reason = IniShapeProblem(ini);
        break;
    case TIniFile::TProblem::SystemError:
        reason = SystemErrorText(ini.ProblemError());
        break;
    }
    if (!reason.empty())
        throw EFailed(IniUnreadableHeading + Utf8ToCp1250(ini.FileName() + "\n") + reason);
}

// The program's port and speed from its INI file, unless given.
TPortSettings ReadSettings(const TCliCommand& c) {
    TPortSettings settings;
    if (c.Port)
        settings.Name = *c.Port;
    if (c.Baud)
        settings.BaudRate = *c.Baud;
    if (c.Port && c.Baud)
        return settings;
    const TPortSettings stored = ReadPortSettings(ProgramIni(c));
    if (!c.Port)
        settings.Name = stored.Name;
    if (!c.Baud)
        settings.BaudRate = stored.BaudRate;
    return settings;
}

} // namespace

TIniFile ProgramIni(const TCliCommand& c) {
    std::string iniPath;
    if (c.Ini) {
        iniPath = *c.Ini;
    } else {
        // The Varnik program beside this one, whose INI file this is.
        const std::string self = ExecutablePath();
        const std::string program = (fs::path(self).parent_path() / "varnik").string();
        iniPath = LocateProgramIni(program).Read;
    }
    TIniFile ini(iniPath);
    // A file the operator named is read, or the run ends saying why; the program's own file is
    // simply not there yet, or not readable, and then the defaults apply.
    if (c.Ini)
        RequireReadable(ini);
    return ini;
}

TRunContext::TRunContext(const TCliCommand& command, FILE* out, FILE* err,
                         const TCancelToken& cancel, std::vector<TWrittenFile>& written)
    : Command(command), Out(out), Err(err), Cancel(cancel), Written(written) {}

void TRunContext::PrintDone() {
    if (Command.Json)
        Print(Out, "{\"Ok\":true}\n");
}

TRunContext::~TRunContext() = default;

const TPortSettings& TRunContext::PortSettings() {
    if (!Settings)
        Settings = std::make_unique<TPortSettings>(ReadSettings(Command));
    return *Settings;
}

TInstrumentSession& TRunContext::Session() {
    if (Instrument)
        return *Instrument;
    const TPortSettings& settings = PortSettings();
    auto session = std::make_unique<TInstrumentSession>();
    session->SetCancel(&Cancel);
    // The rest of an answer that an earlier run left coming (a download cut short) is drained
    // before the first command; the operator is told why nothing seems to happen, and how far.
    TellOfDrains(*session, Err);
    try {
        session->Connect(settings);
    } catch (const Exception& e) {
        throw EFailed(ConnectFailedHeading + Utf8ToCp1250(settings.Name) + "\n" + FailureText(e));
    }
    Instrument = std::move(session);
    return *Instrument;
}

IProgress& TRunContext::Progress() {
    if (!BarChosen) {
        BarChosen = true;
        if (!Command.Quiet && StderrIsTerminal())
            Bar = std::make_unique<TTerminalProgress>(Err, StderrColumns());
    }
    return Bar ? static_cast<IProgress&>(*Bar) : Quiet;
}
