#pragma once
// What an exchange needs of the progress window. Texts are Windows-1250, like all texts here.

#include <string>

class IProgress {
public:
    virtual ~IProgress() = default;
    virtual void Start(const std::string& caption, const std::string& text, int maximum) = 0;
    virtual void SetPosition(int position) = 0;
    virtual void SetRange(int position, int maximum) = 0;
    virtual void Close() = 0;
};

// Shows the window for the lifetime of the guard and closes it however the exchange ends.
class TProgressGuard {
public:
    TProgressGuard(IProgress& progress, const std::string& caption, int maximum);
    ~TProgressGuard() { Progress.Close(); }
    TProgressGuard(const TProgressGuard&) = delete;
    TProgressGuard& operator=(const TProgressGuard&) = delete;

private:
    IProgress& Progress;
};

// For exchanges run where nobody watches (tests, benchmarks, tools).
class TNullProgress : public IProgress {
public:
    void Start(const std::string&, const std::string&, int) override {}
    void SetPosition(int) override {}
    void SetRange(int, int) override {}
    void Close() override {}
};
