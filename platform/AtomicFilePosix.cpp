// TAtomicFile on POSIX. The temporary file is made unnamed (O_TMPFILE) where the file system
// allows, and given a name only once it is complete, so that a process killed while writing
// leaves nothing behind.

#include "platform/AtomicFile.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace {

const char* const AccessListAttribute = "system.posix_acl_access";

std::atomic<bool> ForceNamed{false};

// umask() can only be read by setting it, which would race with files created meanwhile by
// another thread; Linux shows it in /proc instead.
mode_t CurrentUmask() {
    if (FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        unsigned mask = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof line, status))
            found = std::sscanf(line, "Umask: %o", &mask) == 1;
        std::fclose(status);
        if (found)
            return static_cast<mode_t>(mask);
    }
    const mode_t mask = umask(022);
    umask(mask);
    return mask;
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Follows symbolic links to the file that opening `path` would reach; a dangling link gives the
// path it points to, where opening with O_CREAT would create the file.
std::string ResolveLinks(std::string path, const std::string& openError) {
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st {};
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return path;
        std::vector<char> link(static_cast<size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
        const ssize_t n = readlink(path.c_str(), link.data(), link.size());
        if (n < 0 || static_cast<size_t>(n) >= link.size())
            throw EFileError(openError, n < 0 ? errno : ENAMETOOLONG);
        const std::string to(link.data(), static_cast<size_t>(n));
        path = to.front() == '/' ? to : FolderOf(path) + "/" + to;
    }
    throw EFileError(openError, ELOOP);
}

std::string RandomSuffix() {
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static std::mt19937 generator{std::random_device{}()};
    std::uniform_int_distribution<size_t> pick(0, sizeof letters - 2);
    std::string suffix(6, 'X');
    for (char& c : suffix)
        c = letters[pick(generator)];
    return suffix;
}

// A fresh name from a TemporaryName pattern.
std::string UniqueName(const std::string& pattern) {
    return pattern.substr(0, pattern.size() - 6) + RandomSuffix();
}

bool FolderRefused(int error) {
    return error == EACCES || error == EPERM || error == EROFS;
}

// Makes the rename itself durable; a failure here loses nothing that the rename did not already
// guarantee, so it is not reported.
void SyncFolder(const std::string& target) {
    const int fd = open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

// Gives the temporary file what the old one had: owner and group first (a change of owner clears
// the set-user-ID bits), then the access list, or none where the old file had none (a new file
// in a folder with a default list gets one), then the mode, which also sets the list's mask to
// what it was. False when this user may not.
bool CopyAttributes(int from, const struct stat& old, int to) {
    struct stat now {};
    if (fstat(to, &now) != 0)
        return false;
    if ((now.st_uid != old.st_uid || now.st_gid != old.st_gid) &&
        fchown(to, old.st_uid, old.st_gid) != 0)
        return false;
    const auto noList = [](int error) {
        return error == ENODATA || error == ENOTSUP || error == EOPNOTSUPP;
    };
    const ssize_t size = fgetxattr(from, AccessListAttribute, nullptr, 0);
    if (size < 0) {
        if (!noList(errno))
            return false;
        if (fremovexattr(to, AccessListAttribute) != 0 && !noList(errno))
            return false;
    } else {
        std::vector<char> list(static_cast<size_t>(size));
        const ssize_t got = fgetxattr(from, AccessListAttribute, list.data(), list.size());
        if (got < 0 ||
            fsetxattr(to, AccessListAttribute, list.data(), static_cast<size_t>(got), 0) != 0)
            return false;
    }
    return fchmod(to, old.st_mode & 07777) == 0;
}

// An unnamed file in `folder`, or -1 with errno; ENOTSUP-like errors mean the file system cannot.
int CreateUnnamed(const std::string& folder) {
    if (ForceNamed.load()) {
        errno = EOPNOTSUPP;
        return -1;
    }
#ifdef O_TMPFILE
    return open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
#else
    (void)folder;
    errno = EOPNOTSUPP;
    return -1;
#endif
}

// Named temporaries that a signal ending the program must not leave behind. The handler may only
// read what is complete, so a slot is claimed, filled, then marked ready.
struct TTemporarySlot {
    std::atomic<int> State{0}; // 0 free, 1 being filled, 2 a file, 3 a folder
    char Name[PATH_MAX];
};
TTemporarySlot TemporarySlots[16];
const int CleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void RemoveTemporaries(int signal) {
    RemoveTemporariesNow();
    // The handler was reset on entry: the signal, raised again, ends the program as it would have.
    raise(signal);
}

// A program that handles these signals itself ends in order, and the destructor removes the
// temporary; only where a signal would simply end the program is the handler needed.
void CatchEndingSignals() {
    for (const int signal : CleanupSignals) {
        struct sigaction current {};
        if (sigaction(signal, nullptr, &current) != 0 || current.sa_handler != SIG_DFL ||
            (current.sa_flags & SA_SIGINFO) != 0)
            continue;
        struct sigaction cleanup {};
        cleanup.sa_handler = RemoveTemporaries;
        sigemptyset(&cleanup.sa_mask);
        cleanup.sa_flags = SA_RESETHAND;
        sigaction(signal, &cleanup, nullptr);
    }
}

// The slot that holds `name`, or -1 when all are taken (the name is then not removed on a
// signal, which costs a stray file at worst).
int RegisterTemporary(const std::string& name, bool folder = false) {
    if (name.size() >= PATH_MAX)
        return -1;
    CatchEndingSignals();
    for (int i = 0; i < static_cast<int>(std::size(TemporarySlots)); ++i) {
        int expected = 0;
        if (TemporarySlots[i].State.compare_exchange_strong(expected, 1)) {
            std::memcpy(TemporarySlots[i].Name, name.c_str(), name.size() + 1);
            TemporarySlots[i].State.store(folder ? 3 : 2);
            return i;
        }
    }
    return -1;
}

void UnregisterTemporary(int& slot) {
    if (slot >= 0)
        TemporarySlots[slot].State.store(0);
    slot = -1;
}

// Makes sure that `size` bytes can be written over the start of the open file `fd` without the
// disk filling up half-way: the blocks are reserved first, beyond the end without changing the
// file's size. False with errno when they cannot be.
bool ReserveRoom(int fd, off_t size) {
    if (size == 0)
        return true;
    if (fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, size) == 0)
        return true;
    if (errno != EOPNOTSUPP && errno != ENOSYS)
        return false;
    // This file system cannot reserve blocks (exFAT, some network file systems): nothing can
    // guarantee that the data fits. Overwriting no more than the file's own length takes no new
    // blocks where files are written in place; anything longer is refused rather than risked.
    struct stat st {};
    if (fstat(fd, &st) != 0)
        return false;
    if (size <= st.st_size)
        return true;
    errno = EOPNOTSUPP;
    return false;
}

// Copies the gathered data over the start of the target and cuts the target to its length.
bool Overwrite(int from, int to, off_t size) {
    std::vector<char> buffer(1 << 20);
    for (off_t done = 0; done < size;) {
        const ssize_t got = pread(from, buffer.data(), buffer.size(), done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            if (got == 0)
                errno = EIO;
            return false;
        }
        for (ssize_t put = 0; put < got;) {
            const ssize_t n =
                pwrite(to, buffer.data() + put, static_cast<size_t>(got - put), done + put);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                if (n == 0)
                    errno = ENOSPC;
                return false;
            }
            put += n;
        }
        done += got;
    }
    return ftruncate(to, size) == 0;
}

bool UnnamedUnsupported(int error) {
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL || error == ENOENT;
}

// Gives the unnamed file `fd` a name in its folder: linkat with AT_EMPTY_PATH needs a privilege,
// the /proc link of the descriptor does not.
bool LinkUnnamed(int fd, const std::string& name) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return true;
    if (errno == EEXIST)
        return false;
    return linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0;
}

} // namespace

TAtomicFile::TAtomicFile(std::string target, const std::string& openError)
    : Target(ResolveLinks(std::move(target), openError)) {
    // The same check as opening the target for writing: a read-only file, a folder in its
    // place, a FIFO without a reader are refused before anything is written.
    int targetFd = open(Target.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (targetFd < 0 && errno != ENOENT)
        throw EFileError(openError, errno);
    struct stat old {};
    const bool exists = targetFd >= 0;
    if (exists) {
        if (fstat(targetFd, &old) != 0 || fcntl(targetFd, F_SETFL, 0) != 0) {
            const int error = errno;
            close(targetFd);
            throw EFileError(openError, error);
        }
        // Replacing would split a hard link or swap a device for a file.
        InPlace_ = !S_ISREG(old.st_mode) || old.st_nlink > 1;
    }

    int fd = -1;
    if (!InPlace_) {
        const std::string pattern = TemporaryName(Target);
        fd = CreateUnnamed(FolderOf(Target));
        Unnamed = fd >= 0;
        if (fd < 0 && UnnamedUnsupported(errno)) {
            std::vector<char> name(pattern.begin(), pattern.end());
            name.push_back('\0');
            fd = mkostemp(name.data(), O_CLOEXEC);
            if (fd >= 0) {
                TempName = name.data();
                TempSlot = RegisterTemporary(TempName);
            }
        }
        const int error = errno;
        if (fd < 0 && !(exists && FolderRefused(error))) {
            if (exists)
                close(targetFd);
            throw EFileError(openError, error);
        }
        bool attributes = fd >= 0;
        if (attributes && exists)
            attributes = CopyAttributes(targetFd, old, fd);
        else if (attributes && !Unnamed)
            attributes = fchmod(fd, 0666 & ~CurrentUmask()) == 0; // not mkstemp's 0600
        if (fd >= 0 && !attributes) {
            // A replacement that would change hands; write the file itself instead.
            close(fd);
            fd = -1;
            if (!TempName.empty())
                unlink(TempName.c_str());
            TempName.clear();
            UnregisterTemporary(TempSlot);
            Unnamed = false;
            if (!exists)
                throw EFileError(openError, errno);
        }
        InPlace_ = fd < 0;
    }

    if (InPlace_ && S_ISREG(old.st_mode)) {
        // The target stays untouched until Commit knows how much there is to write.
        File = std::tmpfile();
        if (!File) {
            const int error = errno;
            close(targetFd);
            throw EFileError(openError, error);
        }
        TargetFd = targetFd;
        return;
    }
    if (InPlace_) {
        // A device or FIFO: what is written goes out as it is written.
        fd = targetFd;
        targetFd = -1;
    }
    if (targetFd >= 0)
        close(targetFd);

    File = fdopen(fd, "wb");
    if (!File) {
        const int error = errno;
        close(fd);
        if (!TempName.empty())
            unlink(TempName.c_str());
        TempName.clear();
        UnregisterTemporary(TempSlot);
        throw EFileError(openError, error);
    }
}

TAtomicFile::~TAtomicFile() {
    Discard();
}

void TAtomicFile::Discard() {
    if (File)
        std::fclose(File);
    File = nullptr;
    if (TargetFd >= 0)
        close(TargetFd);
    TargetFd = -1;
    if (!TempName.empty())
        unlink(TempName.c_str());
    TempName.clear();
    UnregisterTemporary(TempSlot);
}

void ForceNamedTemporaries(bool force) {
    ForceNamed.store(force);
}

void TAtomicFile::Commit(const std::string& writeError) {
    if (!File || Committed)
        throw EFileError(writeError, EBADF);

    const auto fail = [&](int error) { Fail(writeError, error); };

    // A failed fwrite sets the error flag even when a later flush happens to succeed; its errno is
    // the best reason there is.
    if (std::ferror(File))
        fail(errno != 0 ? errno : EIO);
    if (std::fflush(File) != 0)
        fail(errno);
    const int fd = fileno(File);
    if (TargetFd >= 0) {
        // Written in place: nothing of the old file is overwritten before the room for all of
        // the new one is reserved.
        const off_t size = lseek(fd, 0, SEEK_END);
        if (size < 0 || !ReserveRoom(TargetFd, size) || !Overwrite(fd, TargetFd, size) ||
            fsync(TargetFd) != 0)
            fail(errno);
        const int target = TargetFd;
        TargetFd = -1;
        std::fclose(File);
        File = nullptr;
        Committed = true;
        if (close(target) != 0)
            fail(errno);
        return;
    }
    // A device or FIFO written in place may not sync; its data has gone out all the same.
    if (fsync(fd) != 0 && !(InPlace_ && (errno == EINVAL || errno == EROFS)))
        fail(errno);

    if (Unnamed) {
        const std::string pattern = TemporaryName(Target);
        for (int attempt = 0; TempName.empty(); ++attempt) {
            const std::string name = UniqueName(pattern);
            if (LinkUnnamed(fd, name)) {
                TempName = name;
                TempSlot = RegisterTemporary(TempName);
            } else if (errno != EEXIST || attempt >= 100)
                fail(errno);
        }
    }
    FILE* file = File;
    File = nullptr;
    if (std::fclose(file) != 0)
        fail(errno);
    if (!InPlace_) {
        if (std::rename(TempName.c_str(), Target.c_str()) != 0)
            fail(errno);
        TempName.clear();
        UnregisterTemporary(TempSlot);
        SyncFolder(Target);
    }
    Committed = true;
}

void RemoveTemporariesNow() noexcept {
    // Files first, so that the folders they were in are empty.
    for (TTemporarySlot& slot : TemporarySlots)
        if (slot.State.load() == 2)
            unlink(slot.Name);
    for (TTemporarySlot& slot : TemporarySlots)
        if (slot.State.load() == 3)
            rmdir(slot.Name);
}

TScratchFolder::TScratchFolder(const std::string& error) {
    const char* folder = std::getenv("TMPDIR");
    std::string name = std::string(folder && *folder ? folder : "/tmp") + "/varnik-XXXXXX";
    if (!mkdtemp(name.data()))
        throw EFileError(error, errno);
    Path_ = name;
    Slots.push_back(RegisterTemporary(Path_, true));
}

std::string TScratchFolder::File(const std::string& name) {
    Files.push_back(Path_ + "/" + name);
    Slots.push_back(RegisterTemporary(Files.back()));
    return Files.back();
}

TScratchFolder::~TScratchFolder() {
    for (const std::string& file : Files)
        unlink(file.c_str());
    rmdir(Path_.c_str());
    for (int& slot : Slots)
        UnregisterTemporary(slot);
}
