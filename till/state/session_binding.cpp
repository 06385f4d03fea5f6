// The administrator's sign-in on an unbound till (phone code, second factor, its enrolment and a
// new password) and the binding of the till to a branch.

#include "till/state/session_area.h"

#include "till/core/json_read.h"
#include "till/core/ordered_json.h"
#include "till/core/settings_keys.h"
#include "till/i18n/strings.h"
#include "ui_kit/i18n/kaldro_strings.h"

#include <QJsonArray>

namespace tolvu {

// An administrator gets from a phone code to a bound till here. The ways of signing in converge on
// adminSignedIn, which checks the right to bind and fills bindAdmin_ with the branches on offer;
// bindTill then turns the chosen branch into a kept device token and record. adminNetwork_ and
// joinChosenNetwork_ carry the network choice from the sign-in step to bindTill, which has to use
// it before adminLeave clears the network. Enrolment of a second factor takes a detour: its answer
// waits in enrolTokens_ until finishEnrol accepts it.
kaldro::KaldroPhoneSignIn SessionArea::phoneSignIn() const {
    CoreApi *api = &core_.api();
    // The headers are built when the function is called, so a later language change reaches the
    // next request. It holds the api pointer, not this area.
    kaldro::KaldroPhoneSignIn::Headers headers = [api] {
        return QList<QPair<QByteArray, QByteArray>>{
            {QByteArrayLiteral("Accept-Language"), api->acceptLanguage().toUtf8()},
            {QByteArrayLiteral("X-Client"), QByteArrayLiteral("kaldro-pos/0.1.0")},
        };
    };
    return kaldro::KaldroPhoneSignIn(networkJoin_->directory(), std::move(headers), api->client(),
                                     std::chrono::seconds(15));
}

// Only the address and the network choice are set here and no session is accepted, so a following
// loginWithCode or enrolment call goes to the server this step named.
void SessionArea::adminServer(const kaldro::KaldroPhoneCode &step, bool join) {
    core_.api().setServerUrl(step.server);
    adminNetwork_ = step.network;
    joinChosenNetwork_ = join;
}

QCoro::Task<void> SessionArea::adminSigned(kaldro::KaldroPhoneSigned step, bool join) {
    core_.api().setServerUrl(step.server);
    adminNetwork_ = step.network;
    joinChosenNetwork_ = join;
    // adminSignedIn asks for /me at once, so both the server address and the session must be in
    // place before it runs.
    core_.api().accept(step.answer);
    co_await adminSignedIn();
}

QCoro::Task<void> SessionArea::loginWithCode(QString challenge, QString code) {
    co_await core_.api().loginWithCode(challenge, code);
    co_await adminSignedIn();
}

QCoro::Task<kaldro::KaldroTotpSetup> SessionArea::enrolSetup(QString challenge) {
    const QJsonObject answer = co_await core_.api().enrolSetup(challenge);
    co_return kaldro::KaldroTotpSetup::fromJson(answer);
}

QCoro::Task<QStringList> SessionArea::enrolConfirm(QString challenge, QString code) {
    const QJsonObject answer = co_await core_.api().enrolConfirm(challenge, code);
    const json::Array codes = json::array(answer, "backupCodes");
    QStringList out;
    for (const json::Value &value : codes) out.append(value.toString());
    // The whole answer is parked instead of accepted, so the sign-in goes no further until
    // finishEnrol, while the caller already has the backup codes.
    enrolTokens_ = answer;
    co_return out;
}

QCoro::Task<void> SessionArea::finishEnrol() {
    const std::optional<QJsonObject> tokens = std::move(enrolTokens_);
    // Moving out of an optional leaves it engaged, so this reset is what empties it. A second call
    // then finds nothing and returns without signing in again.
    enrolTokens_.reset();
    if (!tokens) co_return;
    core_.api().accept(*tokens);
    co_await adminSignedIn();
}

QCoro::Task<void> SessionArea::setNewPassword(QString currentPassword, QString newPassword,
                                                std::optional<QString> code) {
    OrderedJsonObject body = OrderedJsonObject()
                                 .insert(QStringLiteral("currentPassword"), currentPassword)
                                 .insert(QStringLiteral("newPassword"), newPassword);
    if (code) body.insert(QStringLiteral("code"), *code);
    co_await core_.api().post(QStringLiteral("/auth/password"), JsonBody(body));
    // The requests in adminSignedIn need a session, so a password change that left none ends here.
    if (!core_.api().session()) throw StateError(QStringLiteral("the sign-in session is gone after the password change"));
    co_await adminSignedIn();
}

QCoro::Task<void> SessionArea::adminSignedIn() {
    const QJsonObject me = json::answerObject(co_await core_.api().get(QStringLiteral("/me")), "/me");
    const json::Object user = json::object(me, "user");
    if (!json::texts(me, "permissions").contains(QLatin1StringView("device.manage"))) {
        // The session is closed before the refusal is thrown, so an account without the right does
        // not stay signed in. bindAdmin_ is not touched.
        co_await core_.api().logout();
        const Strings &texts = core_.strings();
        throw ApiException(403, QStringLiteral("FORBIDDEN"), texts.common().bindNoRight(), QJsonObject(), std::nullopt,
                           &texts);
    }
    const QJsonObject list = json::answerObject(co_await core_.api().get(QStringLiteral("/restaurants")), "/restaurants");
    BindAdmin admin;
    admin.name = json::optText(user, "displayName").value_or(json::optText(user, "login").value_or(QString()));
    for (const json::Object &item : json::objects(list, "items")) {
        const json::Value active = item.value(QLatin1StringView("active"));
        // Only an explicit false hides a branch; one with a missing or non-boolean "active" is
        // still offered.
        if (active.isBool() && !active.toBool()) continue;
        admin.branches.append(kaldro::KaldroBindBranch{json::text(item, "id"), json::text(item, "name")});
    }
    bindAdmin_ = admin;
    notify();
}

QCoro::Task<void> SessionArea::bindTill(QString restaurantId, QString name) {
    const OrderedJsonObject body = OrderedJsonObject()
                                       .insert(QStringLiteral("restaurantId"), restaurantId)
                                       .insert(QStringLiteral("kind"), QStringLiteral("POS_TILL"))
                                       .insert(QStringLiteral("name"), name.trimmed());
    const QJsonObject answer =
        json::answerObject(co_await core_.api().post(QStringLiteral("/devices/bind"), JsonBody(body)), "binding");
    const QString token = json::text(answer, "deviceToken");
    // Read the record before the token is kept, so that a malformed answer leaves no token
    // without a device record behind.
    QString branchName;
    if (bindAdmin_)
        for (const kaldro::KaldroBindBranch &branch : bindAdmin_->branches)
            if (branch.id == restaurantId) {
                branchName = branch.name;
                break;
            }
    QJsonObject record = json::object(answer, "device").toQJsonObject();
    // The chosen branch overrides whatever the answer's device object says. If the id was not
    // among the offered branches, the name stays empty and place() shows the till's name alone.
    record.insert(QStringLiteral("restaurantId"), restaurantId);
    record.insert(QStringLiteral("restaurantName"), branchName);
    const TillDevice device = TillDevice::fromJson(record);

    bool kept = true;
    try {
        co_await core_.secrets_->write(QString(keys::secure::tillDeviceToken), token);
    } catch (...) {
        kept = false;
    }
    // Up to here no member and no preference has changed, so a failed write leaves the area's
    // device state as it was.
    if (!kept) throw SecureStoreUnavailable(QStringLiteral("the device token could not be kept"));

    if (joinChosenNetwork_ && adminNetwork_ && !adminNetwork_->id.isEmpty())
        co_await joinNetwork(adminNetwork_->linkAt(core_.api().serverUrl()));
    deviceToken_ = token;
    device_ = device;
    deviceUnbound_ = false;
    co_await core_.prefs().write(QString(keys::prefs::tillDevice), device.toJsonText());
    co_await adminLeave();
    co_await refreshDevice();
}

QCoro::Task<void> SessionArea::adminLeave() {
    bindAdmin_.reset();
    adminNetwork_.reset();
    co_await core_.api().logout();
    notify();
}

void SessionArea::bindAgain() {
    deviceUnbound_ = false;
    notify();
}

}  // namespace tolvu
