#pragma once
// A till controller signed in to branch r-1 against a FakeCore: the fixture of the controller's
// area tests. On the way out the cashier signs out and the requests in flight get their answers.

#include "tests/support/fake_core.h"
#include "tests/support/temp_settings.h"
#include "till/api/core_api.h"
#include "till/state/pos_controller.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

#include <memory>
#include <optional>

namespace tolvu::test {

// The server's paths as the fake sees them: under "/api/v1".
QByteArray at(const char *path);
QByteArray at(const QString &path);
QByteArray at(const QByteArray &path);

// "Now" for a till in a test: it stands still unless the test moves it.
class SettableClock : public Clock {
public:
    QDateTime now() const override { return at; }
    QDateTime at;
};

struct PosTill {
    // The till's "now" at the start of every test: noon, 21 December 2026, at the till.
    static QDateTime startTime() { return QDateTime(QDate(2026, 12, 21), QTime(12, 0)); }

    // timers: every period of the controller divided by `divisor`; languageCode: what the till
    // speaks from the start ("ru", "kk").
    // clientDivisor: the client's own time-outs divided by it.
    explicit PosTill(int divisor = 1000, const QString &languageCode = QStringLiteral("ru"), int clientDivisor = 1);
    ~PosTill();

    // Set by the gallery: every till starts in this language whatever it was asked for, and is
    // listed in `started` while it lives, so that all of them are switched at run time together.
    static inline std::optional<QString> startIn;
    static inline QList<kaldro::KaldroLanguage *> started;

    // Signs the cashier out and lets the requests in flight get their answers: whatever answers
    // them in a fixture must still be there. The destructor does it too; doing it twice is harmless.
    void settle();

    QString central() const;
    // The money-operation keys kept now, by operation name.
    QJsonObject keptKeys();
    // Binds the till, signs a cashier in and opens branch r-1 with `menu`.
    void signedIn(const QJsonObject &menu = QJsonObject{{"categories", QJsonArray{}}},
                  const QStringList &permissions = {QStringLiteral("order.create")});

    FakeCore core;
    // Further members of the "/me" answer, and of its "user", for the next signedIn().
    QJsonObject profile;
    QJsonObject user;
    // What the branch's till-shift and pending hand-over reads answer, as they are when asked.
    FakeResponse shiftAnswer = FakeResponse::json(QJsonObject{});
    FakeResponse pendingAnswer = FakeResponse::json(QJsonObject{{"items", QJsonArray{}}});
    TempSettings settings;
    std::shared_ptr<PrefsStore> prefs;
    std::shared_ptr<SettingsStore> secrets;
    std::unique_ptr<kaldro::KaldroLanguage> language;
    std::unique_ptr<kaldro::NetworkJoin> join;
    ScaledTimerFactory timers;
    ScaledTimerFactory clientTimers;
    SettableClock clock;
    std::unique_ptr<CoreApi> client;
    std::unique_ptr<PosController> controller;
};

}  // namespace tolvu::test
