#pragma once
// The service screen on which a server address is typed by hand, for support and testing.
// It is reached only by five taps on the logo of an entry screen and opens as a page of its
// own; the owner's save checks, normalises and applies the text.

#include "ui_kit/brand/tolvu_logo.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace kaldro {

class KaldroButton;
class KaldroEntryField;
class KaldroLanguage;
class KaldroText;

// True for a host that looks as if it stood on the local network.
bool localLooking(const QString &host);
// The short display form of a server address: the scheme only when it is not the one a
// host of that kind would have, the port only when it says something, no "/api/v1".
QString kaldroShortAddress(const QString &url);

// Takes the typed text unchanged; an error text, or nothing once the address is applied.
using KaldroSaveAddress = std::function<QCoro::Task<std::optional<QString>>(QString text)>;

struct KaldroConnectionSettingsFields {
    TolvuApp app = TolvuApp::pos;
    QString title{};
    QString address{};  // in full form; empty: none to show
    KaldroSaveAddress onSave{};
    KaldroLanguage *language = nullptr;
};

class KaldroConnectionSettingsScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr double kMaxWidth = 400;

    explicit KaldroConnectionSettingsScreen(KaldroConnectionSettingsFields fields, QWidget *parent = nullptr);

    // Never stays busy: a save that throws shows its failure under the field like a refusal.
    QCoro::Task<void> save();
    void cancel() { finish(false); }

    bool busy() const { return busy_; }
    std::optional<QString> error() const { return error_; }
    KaldroEntryField *addressField() const { return address_; }

Q_SIGNALS:
    // Once: true after a successful save, false for the cancel button or Esc.
    void closed(bool saved);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void finish(bool saved);
    void sync();
    void retext();

    KaldroSaveAddress onSave_;
    bool busy_ = false;
    bool finished_ = false;
    std::optional<QString> error_;

    KaldroText *heading_;
    KaldroText *text_;
    KaldroText *label_;
    KaldroEntryField *address_;
    KaldroText *help_;
    KaldroButton *save_;
    KaldroButton *cancel_;
};

// Pushes the screen as a full page over the context's window and waits until it closes:
// true after a successful save, false any other way.
QCoro::Task<bool> openKaldroConnectionSettings(QWidget *context, QString address, KaldroLanguage *language,
                                              KaldroSaveAddress onSave, TolvuApp app = TolvuApp::pos,
                                              QString title = {});

}  // namespace kaldro
