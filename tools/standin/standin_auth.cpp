// Sign-in, devices, the branch and its catalogue.

#include "tools/standin/standin_network.h"

#include <QRandomGenerator>

namespace tolvu::standin {

namespace {

// Answers the requests for sign-in, devices, the branch and its menu from the Network's own
// members. A password sign-in gives tokens at once or a challenge, which a right code turns into
// tokens; PIN sign-in and refresh end in the same tokensFor(). A device gets its token either
// directly from bind() or by way of registerDevice() and the code that pair() takes. The stop
// handlers change the menu records in place and then publish an event, if a server is attached.
const QString kCode = QStringLiteral("123456");

// Makes a random token that can go into a URL or a header as it is: 24 bytes become 32 characters
// of URL-safe Base64.
QString secret() {
    QByteArray bytes(24, Qt::Uninitialized);
    // fillRange() counts in 32-bit words, so 24 bytes are 6 of them. The length must stay a
    // multiple of 4, or the last bytes would be left uninitialized.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// One answer for an unknown login and for a wrong password, so the caller cannot tell which it
// was.
Reply wrongCredentials() {
    return ruleFailure(401, QStringLiteral("INVALID_CREDENTIALS"), QStringLiteral("Неверный телефон или пароль"));
}

}  // namespace

// Opens a session and records it twice: by access token with its refresh token inside, and by
// refresh token pointing to the access token. refresh() and logout() each start from one side and
// need the other, so the two entries must be added and removed together. deviceId is empty for a
// password sign-in and set for a PIN sign-in at a till.
QJsonObject Network::tokensFor(const Staff &s, std::optional<QString> deviceId) {
    const QString access = secret();
    const QString refreshToken = secret();
    sessions.insert(access, Session{s.id, refreshToken, std::move(deviceId)});
    refreshTokens.insert(refreshToken, access);
    return QJsonObject{{"accessToken", access},
                       {"refreshToken", refreshToken},
                       {"expiresIn", 900},
                       {"mustChangePassword", false},
                       {"user", QJsonObject{{"id", s.id}, {"displayName", s.displayName}}},
                       {"network", QJsonObject{{"id", networkId}, {"name", networkName}}}};
}

// ---- the directory ----

Reply Network::directorySignIn(Call &c) {
    // An unknown phone is not an error: the list just stays empty, as it does while no server is
    // attached.
    QJsonArray servers;
    // only the directory's own answer: which servers know the phone
    if (staffByLogin(c.text("phone")) && server)
        servers.append(QJsonObject{{"serverUrl", server->apiUrl()}, {"networkName", networkName}});
    return ok(QJsonObject{{"servers", servers}});
}

// The answer carries the server's address, so without a server the code counts as unknown;
// networkConnect() below gives no address and does not need one.
Reply Network::directoryNetwork(Call &c) {
    if (c.arg(0) != u"KAFE42" || !server) return notFound(QStringLiteral("сеть"));
    return ok(QJsonObject{{"code", "KAFE42"}, {"name", networkName}, {"serverUrl", server->apiUrl()}});
}

Reply Network::networkConnect(Call &c) {
    if (c.arg(0) != u"KAFE42") return notFound(QStringLiteral("сеть"));
    return ok(QJsonObject{{"code", "KAFE42"}, {"name", networkName}, {"currentCode", "KAFE42"}});
}

// ---- staff sign-in ----

Reply Network::login(Call &c) {
    // Spaces around the login are forgiven; the password is compared exactly.
    const Staff *s = staffByLogin(c.text("login").trimmed());
    if (!s || s->password != c.text("password")) return wrongCredentials();
    if (!s->secondFactor) return ok(tokensFor(*s, std::nullopt));
    const QString challenge = secret();
    // The challenge remembers whose password was right, so the second step needs only the
    // challenge and the code.
    challenges.insert(challenge, s->id);
    // The refusal is also the way forward: its details carry the challenge that the client sends
    // back with the code.
    return ruleFailure(401, QStringLiteral("SECOND_FACTOR_REQUIRED"), QStringLiteral("Введите код из приложения"),
                       QJsonObject{{"challenge", challenge},
                                   {"enrol", false},
                                   {"network", QJsonObject{{"id", networkId}, {"name", networkName}}}});
}

// The tokens for a right code to a live challenge, which it uses up; the refusal otherwise.
Reply Network::secondFactor(Call &c) {
    const auto it = challenges.constFind(c.text("challenge"));
    if (it == challenges.cend())
        return ruleFailure(401, QStringLiteral("CHALLENGE_EXPIRED"), QStringLiteral("Войдите снова"));
    // A wrong code leaves the challenge in place, so the user can try again without entering the
    // password.
    if (c.text("code").trimmed() != kCode)
        return ruleFailure(401, QStringLiteral("SECOND_FACTOR_INVALID"), QStringLiteral("Неверный код"));
    // The staff record is looked up before the challenge is removed, because the removal makes the
    // iterator invalid.
    const Staff *s = staffById(*it);
    challenges.remove(c.text("challenge"));
    return ok(tokensFor(*s, std::nullopt));
}

// Only reads the challenge and does not use it up, since the same one must still be there for
// secondFactorConfirm().
Reply Network::secondFactorSetup(Call &c) {
    const auto it = challenges.constFind(c.text("challenge"));
    if (it == challenges.cend())
        return ruleFailure(401, QStringLiteral("CHALLENGE_EXPIRED"), QStringLiteral("Войдите снова"));
    const Staff *s = staffById(*it);
    const QString key = QStringLiteral("JBSWY3DPEHPK3PXP");
    return ok(QJsonObject{{"otpauthUri", QStringLiteral("otpauth://totp/Samal:%1?secret=%2").arg(s->login, key)},
                          {"key", key},
                          {"account", s->login}});
}

// Goes through secondFactor(), so a right code uses up the challenge here too, and any refusal is
// passed on unchanged. On success the backup codes are added to the usual token answer.
Reply Network::secondFactorConfirm(Call &c) {
    Reply answer = secondFactor(c);
    if (answer.status != 200) return answer;
    QJsonObject tokens = answer.body.toObject();
    tokens.insert("backupCodes", QJsonArray{"4821-7730", "1964-0582", "7315-2249"});
    return ok(tokens);
}

// Swaps an old pair of tokens for a new one. The old refresh token works once: both it and its
// access token are gone before the new pair is made, so a repeat of the same request gets 401.
Reply Network::refresh(Call &c) {
    const QString old = c.text("refreshToken");
    const auto it = refreshTokens.constFind(old);
    if (it == refreshTokens.cend()) return failure(401, QStringLiteral("UNAUTHORIZED"), QStringLiteral("Войдите снова"));
    // The entry's value is the access token, which is the key of the session. It has to be read
    // before the next line removes the entry and makes the iterator invalid.
    const Session session = sessions.take(*it);
    refreshTokens.remove(old);
    const Staff *s = staffById(session.userId);
    if (!s) return failure(401, QStringLiteral("UNAUTHORIZED"), QStringLiteral("Войдите снова"));
    // The device goes over to the new session, so one opened by PIN stays tied to its till after a
    // refresh.
    return ok(tokensFor(*s, session.deviceId));
}

Reply Network::logout(Call &c) {
    // take() removes the session and hands it back, which gives the refresh token to remove with
    // it.
    const Session session = sessions.take(c.accessToken);
    refreshTokens.remove(session.refreshToken);
    return noContent();
}

Reply Network::password(Call &c) {
    Staff *s = nullptr;
    // Finds the signed-in user's record by address, to change it in the list itself. This needs
    // c.user to point into staff; a pointer to a copy would match nothing and be answered as a
    // wrong password.
    for (Staff &each : staff)
        if (&each == c.user) s = &each;
    if (!s || s->password != c.text("currentPassword"))
        return ruleFailure(403, QStringLiteral("INVALID_CREDENTIALS"), QStringLiteral("Неверный пароль"));
    // Checked after the current password, so a wrong one is reported first. Eight characters pass,
    // seven do not.
    if (c.text("newPassword").size() < 8) return invalidField("newPassword", "minLength", "Не короче 8 знаков");
    s->password = c.text("newPassword");
    return ok(QJsonObject{});
}

Reply Network::me(Call &c) {
    const Staff &s = *c.user;
    const QJsonObject role{{"code", s.roleCode}, {"name", s.roleName}};
    return ok(QJsonObject{
        {"user", QJsonObject{{"id", s.id}, {"companyId", companyId}, {"displayName", s.displayName}, {"login", s.login}}},
        {"permissions", QJsonArray::fromStringList(s.permissions)},
        {"roleAssignments", QJsonArray{QJsonObject{{"role", role}}}},
        {"features", QJsonObject{{"modules", QJsonObject{}}, {"loyaltyEnabled", false}}},
        {"language", "ru"},
        {"training", false}});
}

// The café's own colours (a coffee brown), as the network's administrator set them; no logo.
Reply Network::networkTheme(Call &) {
    return ok(QJsonObject{{"companyId", companyId},
                          {"brandColor", "#9A5B2E"},
                          {"palette", QJsonObject{{"color", "#9A5B2E"},
                                                  {"soft", "#F1EBE7"},
                                                  {"onSoft", "#4F2E17"},
                                                  {"darkAccent", "#D69E76"},
                                                  {"darkSoft", "#34271E"}}},
                          {"logoUrl", QJsonValue()},
                          {"version", "samal-1"}});
}

Reply Network::meLanguage(Call &c) {
    const QString language = c.text("language");
    if (language != u"ru" && language != u"kk") return invalidField("language", "isIn", "Язык: ru или kk");
    return ok(QJsonObject{{"language", language}});
}

// Serves both PIN routes, told apart by the second part of the path. The password is asked for
// again before either PIN is changed.
Reply Network::mePin(Call &c) {
    if (c.user->password != c.text("password"))
        return ruleFailure(403, QStringLiteral("INVALID_CREDENTIALS"), QStringLiteral("Неверный пароль"));
    // the approval PIN is what an approver types at a till: six digits, and no one else's
    const bool approval = c.segments.value(1) == u"approval-pin";
    const QString pin = c.text("pin").trimmed();
    // For example, 1234 is good as an offline PIN but too short for approval, 123456 fits both,
    // and 1234567 fits neither.
    static const QRegularExpression offlineForm(QStringLiteral("^[0-9]{4,6}$"));
    static const QRegularExpression approvalForm(QStringLiteral("^[0-9]{6}$"));
    if (approval && !approvalForm.match(pin).hasMatch()) return invalidField("pin", "matches", "PIN — 6 цифр");
    if (!approval && !offlineForm.match(pin).hasMatch()) return invalidField("pin", "matches", "PIN — от 4 до 6 цифр");
    if (approval) {
        const Staff *holder = staffByApprovalPin(pin);
        // Sending one's own current PIN again is accepted; only another person's is refused.
        if (holder && holder->id != c.user->id)
            return invalidField("pin", "unique", "Этот PIN уже занят, выберите другой");
    }
    for (Staff &s : staff) {
        if (s.id != c.user->id) continue;
        (approval ? s.approvalPin : s.offlinePin) = pin;
    }
    return ok(QJsonObject{});
}

// ---- the till as a device ----

Reply Network::pinLogin(Call &c) {
    // The PIN alone names the person, so no login is sent. The session gets the id of the calling
    // device, which must therefore be known by this point.
    const Staff *s = staffByPin(c.text("pin").trimmed());
    if (!s) return ruleFailure(401, QStringLiteral("PIN_INVALID"), QStringLiteral("Неверный PIN"));
    return ok(tokensFor(*s, c.device->id));
}

Reply Network::deviceMe(Call &c) {
    const Device &d = *c.device;
    // A device whose branch is not found still gets its answer, with an empty branch name.
    const Branch *b = branch(d.restaurantId);
    return ok(QJsonObject{{"id", d.id},
                          {"name", d.name},
                          {"kind", d.kind},
                          {"restaurantId", d.restaurantId},
                          {"restaurantName", b ? b->name : QString()},
                          {"companyId", companyId},
                          {"autoLockMinutes", 10},
                          {"preorderMaxDays", 30}});
}

// Binds a till in one step: the caller is signed in and may manage devices, so the token comes
// back at once, with no pairing code. The branch must exist and be active, and a name of spaces
// alone is refused.
Reply Network::bind(Call &c) {
    if (!c.user->permissions.contains(QStringLiteral("device.manage")))
        return forbidden(QStringLiteral("Нет права привязывать кассы"));
    const Branch *b = branch(c.text("restaurantId"));
    if (!b || !b->active) return invalidField("restaurantId", "isIn", "Нет такого филиала");
    const QString name = c.text("name").trimmed();
    if (name.isEmpty()) return invalidField("name", "isNotEmpty", "Назовите кассу");
    // The fields go in by position: id, token, name, kind, branch. A request without a kind makes
    // a till.
    Device d{newId("dev"), secret(), name, c.text("kind").isEmpty() ? QStringLiteral("POS_TILL") : c.text("kind"), b->id};
    devices.append(d);
    return ok(QJsonObject{
        {"deviceToken", d.token},
        {"device", QJsonObject{{"id", d.id}, {"name", d.name}, {"kind", d.kind}, {"restaurantId", d.restaurantId}}}});
}

Reply Network::registerDevice(Call &c) {
    if (!c.user->permissions.contains(QStringLiteral("device.manage")))
        return forbidden(QStringLiteral("Нет права добавлять устройства"));
    const Branch *b = branch(c.text("restaurantId"));
    if (!b) return invalidField("restaurantId", "isIn", "Нет такого филиала");
    // The token is left empty: the device is listed now but gets its token only when pair() is
    // called with the code.
    Device d{newId("dev"), QString(), c.text("name").trimmed(), c.text("kind"), b->id};
    devices.append(d);
    // The upper bound is not included, so the codes run from 100000 to 999998 and have six digits
    // without padding.
    const QString code = QString::number(QRandomGenerator::global()->bounded(100000, 999999));
    agentCodes.insert(code, d.id);
    return ok(QJsonObject{{"device", QJsonObject{{"id", d.id}, {"name", d.name}, {"kind", d.kind}}},
                          {"pairingCode", code}});
}

// Trades a pairing code for a device token. The code alone identifies the device, and it works
// once.
Reply Network::pair(Call &c) {
    const auto it = agentCodes.constFind(c.text("code").trimmed());
    if (it == agentCodes.cend())
        return ruleFailure(404, QStringLiteral("PAIRING_CODE_INVALID"), QStringLiteral("Код не найден"));
    for (Device &d : devices) {
        if (d.id != *it) continue;
        // A mismatch returns before the code is removed, so the right device can still use it. A
        // request that names no kind is not checked.
        if (!c.text("kind").isEmpty() && c.text("kind") != d.kind)
            return ruleFailure(422, QStringLiteral("DEVICE_KIND_MISMATCH"),
                               QStringLiteral("Этот код для другого устройства"));
        d.token = secret();
        // Removed last, as the loop compares against the entry until the device is found; the
        // return right after keeps the invalid iterator from being read again.
        agentCodes.remove(c.text("code").trimmed());
        return ok(QJsonObject{{"deviceToken", d.token},
                              {"device", QJsonObject{{"id", d.id}, {"name", d.name}, {"kind", d.kind},
                                                     {"restaurantId", d.restaurantId}}}});
    }
    // Reached when the code is known but its device is no longer in the list.
    return notFound(QStringLiteral("устройство"));
}

Reply Network::health(Call &) { return ok(QJsonObject{{"status", "ok"}}); }

// The demo network accepts the till as it is built: no required update.
Reply Network::appVersions(Call &) {
    return ok(QJsonObject{{"minAppVersions", QJsonObject{{"pos", kDemoMinimumTill}}}});
}

// ---- the branch and its catalogue ----

Reply Network::restaurants(Call &) {
    QJsonArray items;
    // Inactive branches are listed too, with their flag; bind() is where they are refused.
    for (const Branch &b : branches)
        items.append(QJsonObject{{"id", b.id}, {"name", b.name}, {"address", b.address}, {"active", b.active}});
    return ok(QJsonObject{{"items", items}});
}

Reply Network::menu(Call &c) {
    if (!branch(c.queryValue("restaurantId"))) return invalidField("restaurantId", "isIn", "Нет такого филиала");
    // Only the exact value AGGREGATOR asks for the aggregators' menu; a missing or different
    // channel gets the ordinary one.
    return ok(menuJson(c.queryValue("channel") == u"AGGREGATOR"));
}

// A fixed choice of products, not counted from the orders.
Reply Network::popular(Call &) {
    QJsonArray items;
    for (const char *id : {"p-cappuccino", "p-latte", "p-croissant", "p-syrniki", "p-combo-morning"})
        items.append(QJsonObject{{"productId", id}});
    return ok(QJsonObject{{"items", items}});
}

Reply Network::paymentMethods(Call &) { return ok(paymentMethodsJson()); }

Reply Network::aggregators(Call &) {
    return ok(QJsonObject{{"items", QJsonArray{QJsonObject{{"code", "FOODRUN"}, {"title", "FoodRun"}},
                                               QJsonObject{{"code", "TAPEAT"}, {"title", "TapEat"}}}}});
}

Reply Network::branchSettings(Call &c) {
    const Branch *b = branch(c.arg(0));
    if (!b) return notFound(QStringLiteral("филиал"));
    return ok(QJsonObject{{"restaurantId", b->id},
                          {"name", b->name},
                          {"address", b->address},
                          {"timezone", "Asia/Almaty"},
                          {"currency", "KZT"},
                          {"kitchenMode", "KDS"},
                          {"orderReadyBy", "KITCHEN"},
                          {"cashSlipPrint", false},
                          {"receiptFooter", "Спасибо, что заглянули в «Самал»!"},
                          {"openingHours", QJsonObject{{"from", "07:30"}, {"to", "22:00"}}}});
}

Reply Network::siteAccept(Call &c) {
    if (!branch(c.arg(0))) return notFound(QStringLiteral("филиал"));
    // A branch that was never switched counts as not manual.
    return ok(QJsonObject{{"manual", siteManual.value(c.arg(0), false)}, {"lateAfterMinutes", 5}, {"canChange", true}});
}

Reply Network::setSiteAccept(Call &c) {
    if (!branch(c.arg(0))) return notFound(QStringLiteral("филиал"));
    // Only a real JSON boolean passes; the string "true" or the number 1 is refused and not
    // converted, so a malformed request cannot switch the branch.
    if (!c.body.value(u"manual").isBool()) return invalidField("manual", "isBoolean", "Ожидается да или нет");
    siteManual.insert(c.arg(0), c.body.value(u"manual").toBool());
    // Answers with what was stored, in the same form as a read.
    return siteAccept(c);
}

Reply Network::branchEdge(Call &c) {
    if (!branch(c.arg(0))) return notFound(QStringLiteral("филиал"));
    // Both keys are sent as explicit nulls, so a client finds them there without a value.
    return ok(QJsonObject{{"url", QJsonValue::Null}, {"fingerprint", QJsonValue::Null}});
}

namespace {
// "STOP_LIST" or "ACTIVE"; nothing for another status.
std::optional<bool> stopOf(const Call &c) {
    const QString status = c.text("status");
    if (status == u"STOP_LIST") return true;
    if (status == u"ACTIVE") return false;
    return std::nullopt;
}
}  // namespace

// Puts one variant on the stop list or back on sale. The status is checked before the variant is
// looked up, so a bad status is reported even for an unknown id.
Reply Network::variantStop(Call &c) {
    const std::optional<bool> stop = stopOf(c);
    if (!stop) return invalidField("status", "isIn", "Статус: STOP_LIST или ACTIVE");
    const auto it = variants.find(c.arg(0));
    if (it == variants.end()) return notFound(QStringLiteral("блюдо"));
    it->availability = *stop ? QStringLiteral("STOP_LIST") : QStringLiteral("ACTIVE");
    // The reason belongs to the stop, so going back on sale clears it.
    it->stopReason = *stop ? c.text("reason") : QString();
    if (server) server->publish(c.text("restaurantId"), QStringLiteral("ProductAvailabilityChanged"));
    return ok(QJsonObject{{"id", it->id}, {"availability", it->availability}});
}

// Applies the stop to every variant of every product in the category and answers with the ids that
// really changed.
Reply Network::categoryStop(Call &c) {
    const std::optional<bool> stop = stopOf(c);
    if (!stop) return invalidField("status", "isIn", "Статус: STOP_LIST или ACTIVE");
    QJsonArray changed;
    for (const CategoryRec &category : categories) {
        if (category.id != c.arg(0)) continue;
        for (const QString &pid : category.productIds)
            for (const QString &vid : products[pid].variantIds) {
                VariantRec &v = variants[vid];
                const QString status = *stop ? QStringLiteral("STOP_LIST") : QStringLiteral("ACTIVE");
                // A variant already in the wanted state is passed over: it keeps its earlier
                // reason and is not reported. With three variants, one of them already stopped, a
                // stop lists two. A variant met twice is listed once for the same reason.
                if (v.availability == status) continue;
                v.availability = status;
                v.stopReason = *stop ? c.text("reason") : QString();
                changed.append(v.id);
            }
        // One event for the whole category, after the last variant is set, so that whoever reads
        // the menu on hearing it finds the finished state.
        if (server) server->publish(c.text("restaurantId"), QStringLiteral("ProductAvailabilityChanged"));
        return ok(QJsonObject{{"changed", changed}});
    }
    return notFound(QStringLiteral("категория"));
}

// Each variant holds its own copies of its modifiers, so the same id can occur under many of them.
// The loops go through all without stopping at the first match; otherwise the modifier would be
// stopped for one dish and still on sale for another.
Reply Network::modifierStop(Call &c) {
    const std::optional<bool> stop = stopOf(c);
    if (!stop) return invalidField("status", "isIn", "Статус: STOP_LIST или ACTIVE");
    bool found = false;
    for (VariantRec &v : variants)
        for (MenuModifierRec &m : v.modifiers)
            if (m.id == c.arg(0)) {
                m.stopped = *stop;
                found = true;
            }
    // Nothing was changed in this case, so no event is published either.
    if (!found) return notFound(QStringLiteral("модификатор"));
    if (server) server->publish(c.text("restaurantId"), QStringLiteral("ModifierAvailabilityChanged"));
    return ok(QJsonObject{{"id", c.arg(0)}, {"availability", *stop ? "STOP_LIST" : "ACTIVE"}});
}

}  // namespace tolvu::standin
