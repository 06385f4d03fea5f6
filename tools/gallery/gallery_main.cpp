// Renders every registered shot into PNGs: gallery [folder] [name filter] [--jobs N].
// With more than one job the shots are handed out one at a time to worker copies of this
// program (`--worker`), which read shot numbers on their input and answer on their output;
// this process writes the index page and fails when any picture failed.

#include "tools/gallery/gallery.h"

#include "tests/support/await.h"
#include "tests/support/fake_core.h"
#include "tests/support/memory_store.h"
#include "tests/support/pos_till.h"
#include "tests/support/test_theme.h"
#include "till/i18n/strings.h"
#include "ui_kit/connect/screens/kaldro_connection_settings.h"
#include "ui_kit/connect/screens/kaldro_entry.h"
#include "ui_kit/connect/screens/kaldro_input.h"
#include "ui_kit/i18n/kaldro_language.h"
#include "ui_kit/i18n/kaldro_strings.h"
#include "ui_kit/i18n/text_scope.h"
#include "ui_kit/theme/fonts.h"
#include "ui_kit/theme/theme_service.h"
#include "ui_kit/widgets/kaldro_button.h"
#include "ui_kit/widgets/kaldro_note_bar.h"
#include "ui_kit/widgets/kaldro_progress.h"
#include "ui_kit/widgets/route_stack.h"
#include "ui_kit/widgets/status_blocks.h"
#include "ui_kit/widgets/widget_keys.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QProcess>
#include <QTextStream>
#include <QThread>

#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

namespace tolvu::gallery {

std::vector<Shot> &shots() {
    static std::vector<Shot> all;
    return all;
}

std::vector<std::function<void()>> &releases() {
    static std::vector<std::function<void()>> all;
    return all;
}

void atGalleryEnd(std::function<void()> release) { releases().push_back(std::move(release)); }

QString shownWhole(QWidget *window, const QString &key) {
    QWidget *widget = kaldro::findByKey(window, key);
    if (!widget) widget = kaldro::findByKeyIn(window, key);
    if (!widget || !widget->isVisible()) return QStringLiteral("%1 is not shown").arg(key);
    const QRect own(widget->mapTo(window, QPoint(0, 0)), widget->size());
    if (own.isEmpty()) return QStringLiteral("%1 has no size").arg(key);
    QRect seen = own & window->rect();
    for (QWidget *up = widget->parentWidget(); up && up != window; up = up->parentWidget())
        seen &= QRect(up->mapTo(window, QPoint(0, 0)), up->size());
    if (seen != own)
        return QStringLiteral("%1 is cut: %2 of %3 px seen").arg(key).arg(seen.height()).arg(own.height());
    return {};
}

namespace {

// Lets layouts, entrances and queued work of the shot finish.
void settle(int ms) {
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

std::vector<ShotForm> formsOf(const Shot &shot) {
    std::vector<ShotForm> forms;
    for (const bool compact : {false, true}) {
        if (compact && !shot.widthMatters) continue;
        for (const QString &lang : {QStringLiteral("ru"), QStringLiteral("kk")})
            for (const bool dark : {false, true})
                forms.push_back(ShotForm{dark, lang, compact, compact ? shot.compact : shot.wide});
    }
    return forms;
}

QString fileStem(const Shot &shot, const ShotForm &form) {
    QString stem = shot.name;
    stem.replace(QLatin1Char('/'), QLatin1Char('_'));
    return stem + QStringLiteral("__%1_%2_%3")
                      .arg(form.dark ? QStringLiteral("dark") : QStringLiteral("light"), form.language,
                           form.compact ? QStringLiteral("compact") : QStringLiteral("wide"));
}

// What stands in the window in place of a state: a load failure, the general failure text (in
// a note too) or a loading spinner; empty when none does.
QString troubleShown(QWidget *window) {
    QStringList general;
    for (const QString &text : {tolvu::Strings::of().unknownError(), kaldro::KaldroStrings::of().serverError()})
        general << text.section(QLatin1Char('.'), 0, 0);
    for (QWidget *w : window->findChildren<QWidget *>()) {
        if (!w->isVisibleTo(window)) continue;
        if (qobject_cast<kaldro::KaldroLoadError *>(w)) return QStringLiteral("a load failure is shown");
        if (dynamic_cast<kaldro::KaldroCircularProgress *>(w))
            return QStringLiteral("a loading spinner is shown (%1)").arg(w->parentWidget()->objectName());
        if (auto *label = qobject_cast<QLabel *>(w))
            for (const QString &text : general)
                if (label->text().startsWith(text)) return QStringLiteral("\"%1\" is shown").arg(label->text());
    }
    return {};
}

// Empty when the window shows the state the shot names, else what is missing.
QString stateProblem(const Shot &shot, QWidget *window, const ShotForm &form) {
    QStringList problems;
    for (const QString &key : shot.shows)
        if (QString p = shownWhole(window, key); !p.isEmpty()) problems << p;
    for (const QString &key : shot.hides) {
        QWidget *w = kaldro::findByKey(window, key);
        if (!w) w = kaldro::findByKeyIn(window, key);
        if (w && w->isVisible()) problems << QStringLiteral("%1 is shown").arg(key);
    }
    if (shot.check)
        if (QString p = shot.check(window, form); !p.isEmpty()) problems << p;
    if (!shot.namesTrouble)
        if (QString p = troubleShown(window); !p.isEmpty()) problems << p;
    return problems.join(QStringLiteral("; "));
}

// The tables' Russian texts that read otherwise in Kazakh and are no Kazakh text themselves.
const QSet<QString> &russianOnly() {
    static const QSet<QString> texts = [] {
        QSet<QString> ru, kk;
        const tolvu::Strings &tr = tolvu::stringsFor(u"ru"), &tk = tolvu::stringsFor(u"kk");
        for (const tolvu::Strings::Key &key : tolvu::Strings::keys()) {
            const QString r = (tr.*key.text)(), k = (tk.*key.text)();
            if (r != k) ru.insert(r);
            kk.insert(k);
        }
        const kaldro::KaldroStrings &cr = kaldro::kaldroStringsFor(u"ru"), &ck = kaldro::kaldroStringsFor(u"kk");
        for (const kaldro::KaldroStrings::Key &key : kaldro::KaldroStrings::keys()) {
            const QString r = (cr.*key.text)(), k = (ck.*key.text)();
            if (r != k) ru.insert(r);
            kk.insert(k);
        }
        ru.subtract(kk);
        ru.remove(QString());
        return ru;
    }();
    return texts;
}

// The language is switched from the more menu or an entry screen, never under a dialog or a
// sheet: what those show is made in the language of their opening.
bool inDialog(const QWidget *w) {
    for (; w; w = w->parentWidget())
        if (auto *route = qobject_cast<const kaldro::KaldroRoute *>(w))
            if (route->kind() == kaldro::RouteKind::dialog || route->kind() == kaldro::RouteKind::sheet) return true;
    return false;
}

// A note, an entry screen's problem or a field's error: the answer to something done, read in
// the language it came in.
bool isAnswer(const QWidget *w, const QString &text) {
    for (const QWidget *p = w; p; p = p->parentWidget()) {
        if (auto *bar = qobject_cast<const kaldro::KaldroNoteBar *>(p)) {
            const std::optional<kaldro::KaldroNoteFields> &note = bar->note();
            return note && (note->text == text || (note->action && note->action->label == text));
        }
        if (auto *problem = qobject_cast<const kaldro::KaldroEntryProblem *>(p)) return problem->message() == text;
        if (auto *input = qobject_cast<const kaldro::KaldroInput *>(p)) return input->error() == text;
        if (auto *settings = qobject_cast<const kaldro::KaldroConnectionSettingsScreen *>(p))
            return settings->error() == text;
    }
    return false;
}

QString shownText(const QWidget *w) {
    if (auto *label = qobject_cast<const QLabel *>(w)) return label->text();
    if (auto *button = qobject_cast<const kaldro::KaldroButton *>(w)) return button->label();
    if (auto *edit = qobject_cast<const QLineEdit *>(w)) return edit->placeholderText();
    return {};
}

using Shown = QHash<const QWidget *, QString>;

// The answers on screen just before the switch: they may stay as they were shown.
Shown answersShown(QWidget *window) {
    Shown answers;
    for (QWidget *w : window->findChildren<QWidget *>())
        if (w->isVisibleTo(window))
            if (const QString text = shownText(w); !text.isEmpty() && isAnswer(w, text)) answers.insert(w, text);
    return answers;
}

// A Kazakh picture is taken after a switch from Russian: a text set once and never told of the
// switch still reads in Russian, and the picture fails naming it. What the shot's server answered
// is its data, not a text of the till, however it reads; so is an answer shown before the switch.
QString russianLeft(QWidget *window, const Shown &before) {
    const QSet<QString> served = tolvu::test::FakeCore::servedTexts();
    QStringList found;
    for (QWidget *w : window->findChildren<QWidget *>()) {
        if (!w->isVisibleTo(window) || inDialog(w)) continue;
        const QString text = shownText(w);
        if (!russianOnly().contains(text) || found.contains(text) || served.contains(text)) continue;
        if (before.value(w) == text) continue;
        found << text;
    }
    return found.isEmpty() ? QString() : QStringLiteral("Russian after the switch: ") + found.join(QStringLiteral(" | "));
}

bool namesState(const Shot &shot) { return !shot.shows.isEmpty() || !shot.hides.isEmpty() || shot.check; }

// Renders every form of one shot; gives the failed pictures' stems with their reasons.
QMap<QString, QString> render(const Shot &shot, const QString &out) {
    QMap<QString, QString> failed;
    for (const ShotForm &form : formsOf(shot)) {
        // every screen is built in Russian and switched at run time, as a cashier does it
        const QString first = QStringLiteral("ru");
        auto store = std::make_shared<tolvu::test::MemoryStore>();
        store->values.insert(kaldro::KaldroLanguage::langKey(), first);
        auto language = tolvu::test::await(kaldro::KaldroLanguage::restore(store, first));
        kaldro::TextScope::instance().follow(language.get());
        // the tills the shots make start in it too, and so does one kept from an earlier picture
        tolvu::test::PosTill::startIn = first;
        tolvu::test::FakeCore::keepServedTexts();
        for (kaldro::KaldroLanguage *till : std::as_const(tolvu::test::PosTill::started))
            tolvu::test::await(till->choose(first));

        auto *window = new QWidget;
        window->setObjectName(QStringLiteral("galleryWindow"));
        window->setAttribute(Qt::WA_DontShowOnScreen);
        new kaldro::ThemeService(window, tolvu::test::testDisplay(1.0, true, form.dark ? kaldro::Brightness::dark
                                                                                       : kaldro::Brightness::light));
        window->resize(form.size);
        window->setAutoFillBackground(true);
        window->show();
        const QString stem = fileStem(shot, form);
        QString problem;
        Shown answers;
        try {
            shot.build(window, form);
        } catch (const std::exception &e) {
            problem = QStringLiteral("the builder failed: %1").arg(QString::fromLocal8Bit(e.what()));
        }
        if (problem.isEmpty() && form.language != first) {
            settle(50);
            answers = answersShown(window);
            tolvu::test::await(language->choose(form.language));
            const QList<kaldro::KaldroLanguage *> tills = tolvu::test::PosTill::started;
            for (kaldro::KaldroLanguage *till : tills) tolvu::test::await(till->choose(form.language));
        }
        if (problem.isEmpty() && namesState(shot)) {
            // a loaded machine answers late: wait for the state, then let it rest and look again
            QDeadlineTimer deadline(15000);
            do {
                settle(20);
                problem = stateProblem(shot, window, form);
            } while (!problem.isEmpty() && !deadline.hasExpired());
            if (problem.isEmpty()) {
                settle(60);
                problem = stateProblem(shot, window, form);
            }
        } else {
            settle(250);
        }
        if (problem.isEmpty() && form.language != first) problem = russianLeft(window, answers);
        window->grab().save(out + QLatin1Char('/') + stem + QStringLiteral(".png"));
        if (!problem.isEmpty()) failed.insert(stem, problem);
        delete window;
        kaldro::TextScope::instance().follow(nullptr);
        settle(10);
    }
    return failed;
}

// The offscreen platform says on every shown window that it cannot pass size hints on.
QtMessageHandler qtHandler = nullptr;
void quieter(QtMsgType type, const QMessageLogContext &context, const QString &message) {
    if (message.contains(QLatin1String("propagateSizeHints"))) return;
    if (qtHandler) qtHandler(type, context, message);
}

void releaseAll() {
    for (const auto &release : releases()) release();
    releases().clear();
}

// The worker's side: shot numbers come on stdin, one a line; each is answered with its
// failures ("fail <stem>\t<reason>") and "done <number>".
int work(const QString &out) {
    std::string line;
    while (std::getline(std::cin, line)) {
        bool ok = false;
        const qsizetype i = QString::fromStdString(line).trimmed().toLongLong(&ok);
        if (ok && i >= 0 && i < qsizetype(shots().size())) {
            QElapsedTimer took;
            took.start();
            const QMap<QString, QString> failed = render(shots()[size_t(i)], out);
            if (qEnvironmentVariableIsSet("TOLVU_GALLERY_TIMES"))
                std::fprintf(stderr, "gallery: %s took %lld ms\n", qPrintable(shots()[size_t(i)].name),
                             static_cast<long long>(took.elapsed()));
            for (auto it = failed.begin(); it != failed.end(); ++it)
                std::printf("fail %s\t%s\n", qPrintable(it.key()), qPrintable(it.value()));
        }
        std::printf("done %s\n", line.c_str());
        std::fflush(stdout);
    }
    releaseAll();
    return 0;
}

// Hands the shots out to `jobs` workers, one shot at a time, and gathers their failures.
QMap<QString, QString> renderInWorkers(const QList<qsizetype> &picked, const QString &out, int jobs) {
    QMap<QString, QString> failed;
    QList<qsizetype> queue = picked;
    int running = 0;
    const auto next = [&queue](QProcess *worker) {
        if (queue.isEmpty()) {
            worker->closeWriteChannel();
            return;
        }
        const qsizetype i = queue.takeFirst();
        worker->setProperty("shot", i);
        worker->write(QByteArray::number(i) + '\n');
    };
    for (int j = 0; j < jobs && !queue.isEmpty(); ++j) {
        auto *worker = new QProcess(qApp);
        worker->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QObject::connect(worker, &QProcess::readyReadStandardOutput, worker, [&, worker] {
            while (worker->canReadLine()) {
                const QString line = QString::fromUtf8(worker->readLine()).trimmed();
                if (line.startsWith(u"fail ")) {
                    const QString rest = line.mid(5);
                    const qsizetype tab = rest.indexOf(QLatin1Char('\t'));
                    failed.insert(rest.left(tab), rest.mid(tab + 1));
                } else if (line.startsWith(u"done ")) {
                    worker->setProperty("shot", QVariant());
                    next(worker);
                }
            }
        });
        QObject::connect(worker, &QProcess::finished, worker, [&, worker](int code, QProcess::ExitStatus status) {
            const QVariant shot = worker->property("shot");
            if (shot.isValid())
                failed.insert(shots()[size_t(shot.toLongLong())].name,
                              QStringLiteral("the worker stopped while rendering it"));
            else if (status != QProcess::NormalExit || code != 0)
                failed.insert(QStringLiteral("worker"), QStringLiteral("a worker stopped with %1").arg(code));
            if (--running == 0) QCoreApplication::quit();
        });
        ++running;
        worker->start(QCoreApplication::applicationFilePath(), {out, QStringLiteral("--worker")});
        next(worker);
    }
    if (running > 0) QCoreApplication::exec();
    return failed;
}

void writeIndex(const QString &out, const QList<qsizetype> &picked, const QMap<QString, QString> &failed) {
    QStringList rows;
    for (const qsizetype i : picked) {
        const Shot &shot = shots()[size_t(i)];
        rows << QStringLiteral("<h2>%1</h2><div class=row>").arg(shot.name.toHtmlEscaped());
        for (const ShotForm &form : formsOf(shot)) {
            const QString stem = fileStem(shot, form);
            const QString why = failed.value(stem, failed.value(shot.name));
            rows << QStringLiteral("<figure%2><img src=\"%1.png\" loading=lazy><figcaption>%1%3</figcaption></figure>")
                        .arg(stem, why.isEmpty() ? QString() : QStringLiteral(" class=failed"),
                             why.isEmpty() ? QString() : QStringLiteral("<br>") + why.toHtmlEscaped());
        }
        rows << QStringLiteral("</div>");
    }
    QFile index(out + QStringLiteral("/index.html"));
    if (!index.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;
    QTextStream html(&index);
    html << "<!doctype html><meta charset=utf-8><title>Tolvu screens</title>"
            "<style>body{font-family:sans-serif}.row{display:flex;flex-wrap:wrap;gap:12px}"
            "img{max-width:640px;border:1px solid #ccc}.failed img{border:3px solid #d00}"
            ".failed figcaption{color:#d00}</style>\n"
         << rows.join(QLatin1Char('\n'));
}

}  // namespace
}  // namespace tolvu::gallery

int main(int argc, char **argv) {
    using namespace tolvu::gallery;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qtHandler = qInstallMessageHandler(quieter);
    QApplication app(argc, argv);
    kaldro::loadKaldroFonts();
    QStringList positional;
    bool worker = false;
    int jobs = QThread::idealThreadCount();
    const QStringList args = QCoreApplication::arguments().mid(1);
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == u"--worker")
            worker = true;
        else if (args[i] == u"--jobs" && i + 1 < args.size())
            jobs = std::max(1, args[++i].toInt());
        else
            positional << args[i];
    }
    const QString out = QDir(positional.value(0, QStringLiteral("screens"))).absolutePath();
    const QString filter = positional.value(1);
    QDir().mkpath(out);
    if (worker) return work(out);

    QList<qsizetype> picked;
    int pictures = 0;
    for (size_t i = 0; i < shots().size(); ++i) {
        if (!filter.isEmpty() && !shots()[i].name.contains(filter)) continue;
        picked << qsizetype(i);
        pictures += int(formsOf(shots()[i]).size());
    }

    QElapsedTimer took;
    took.start();
    QMap<QString, QString> failed;
    if (jobs <= 1 || picked.size() <= 1) {
        for (const qsizetype i : picked) failed.insert(render(shots()[size_t(i)], out));
        releaseAll();
    } else {
        failed = renderInWorkers(picked, out, std::min<int>(jobs, int(picked.size())));
    }
    writeIndex(out, picked, failed);

    for (auto it = failed.begin(); it != failed.end(); ++it)
        std::fprintf(stderr, "gallery: %s: %s\n", qPrintable(it.key()), qPrintable(it.value()));
    std::printf("gallery: %d pictures in %.0f s, %lld failed\ngallery: index page %s/index.html\n", pictures,
                double(took.elapsed()) / 1000.0, static_cast<long long>(failed.size()), qPrintable(out));
    return failed.isEmpty() ? 0 : 1;
}
