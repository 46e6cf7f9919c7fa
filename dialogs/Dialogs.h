#pragma once
// How every dialog is opened: created with no owner, shown modally, centred over the main window,
// and released once control is back in the event loop, however the handler ends.

#include <QFont>
#include <QWidget>

#include <memory>
#include <utility>

struct TReleaseLater {
    void operator()(QWidget* form) const {
        if (form) {
            form->hide();
            form->deleteLater();
        }
    }
};

template <class T> using TFormPtr = std::unique_ptr<T, TReleaseLater>;

// Centres `form` over `over` (the main window) before it is shown, kept on the screen, and makes
// the window manager keep it above `over`.
void CentreOver(QWidget* form, const QWidget* over);

// The forms' font: Tahoma 8 pt (11 pixels), or the closest sans face present.
QFont FormFont();

// Creates the form with its constructor arguments; it is released on every way out.
template <class T, class... Args> TFormPtr<T> CreateForm(Args&&... args) {
    return TFormPtr<T>(new T(std::forward<Args>(args)...));
}

// Keeps a unit's global pointer at the form while the handler runs, and clears it after.
template <class T> class TGlobalForm {
public:
    TGlobalForm(T*& global, T* form) : Global(global) { Global = form; }
    ~TGlobalForm() { Global = nullptr; }
    TGlobalForm(const TGlobalForm&) = delete;
    TGlobalForm& operator=(const TGlobalForm&) = delete;

private:
    T*& Global;
};
