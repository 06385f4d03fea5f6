#pragma once
// The screens gallery: every screen, dialog and control registers its pictures here, and
// tools/gallery renders each of them offscreen in every form a cashier can meet (light and
// dark, Russian and Kazakh, wide and compact) into PNG files with an index page.
//
// A shot's builder gets the themed window of one form and fills it: it places widgets in
// it, or opens a dialog or sheet over it. The gallery then waits until the window shows the
// state the picture names (its `shows` keys whole inside the window, none of its `hides`
// keys, its own check), and grabs it; a picture that never reaches its state fails the run,
// so a shot taken too early cannot pass unseen. Builders use the same widgets and test
// fixtures as the tests.

#include <QSize>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <vector>

namespace tolvu::gallery {

struct ShotForm {
    bool dark = false;
    QString language;  // "ru" or "kk"
    bool compact = false;
    QSize size;  // the window's size for this form
};

struct Shot {
    QString name;  // "area/what", e.g. "entry/pin-paused"; also the PNG's file name stem
    std::function<void(QWidget *window, const ShotForm &form)> build;
    QSize wide{1280, 720};
    QSize compact{800, 960};
    // Controls that do not change with the window's width render once, at the wide size.
    bool widthMatters = true;
    // Keys of controls that must be on screen, whole and inside the window, in the picture.
    QStringList shows{};
    // Keys of controls that must not be on screen in the picture.
    QStringList hides{};
    // A further check of the picture's state: empty when the window shows it, else what is wrong.
    std::function<QString(QWidget *window, const ShotForm &form)> check{};
    // A shot that names a state fails while the window shows a failure or a loading spinner
    // instead, unless that is the state it names.
    bool namesTrouble = false;
};

// Empty when a widget with the key is on screen whole: visible, and not cut by the window
// or by any scrolling view it stands in; else why not. Looks on the top route first.
QString shownWhole(QWidget *window, const QString &key);

// A check that the keys are shown whole in the wide forms (the compact layout shows them elsewhere).
inline std::function<QString(QWidget *, const ShotForm &)> shownWhenWide(QStringList keys) {
    return [keys](QWidget *window, const ShotForm &form) {
        QStringList problems;
        if (!form.compact)
            for (const QString &key : keys)
                if (QString p = shownWhole(window, key); !p.isEmpty()) problems << p;
        return problems.join(QStringLiteral("; "));
    };
}

std::vector<Shot> &shots();

// Sample data in the form's language: what a guest, a cashier or the server would write in it.
inline QString sample(const ShotForm &form, const char *ru, const char *kk) {
    return QString::fromUtf8(form.language == QLatin1String("kk") ? kk : ru);
}

// Runs once every picture is made, while the application still runs: shots that keep a
// fixture across their forms (a signed-in till) let it go here.
void atGalleryEnd(std::function<void()> release);

struct ShotRegistrar {
    explicit ShotRegistrar(Shot shot) { shots().push_back(std::move(shot)); }
};

}  // namespace tolvu::gallery

#define TOLVU_GALLERY_CONCAT2(a, b) a##b
#define TOLVU_GALLERY_CONCAT(a, b) TOLVU_GALLERY_CONCAT2(a, b)
// GALLERY_SHOT({.name = "kit/keypad", .build = [](QWidget *w, const ShotForm &f) {...}});
#define GALLERY_SHOT(...)                                                                        \
    static const ::tolvu::gallery::ShotRegistrar TOLVU_GALLERY_CONCAT(galleryShot_, __LINE__){ \
        ::tolvu::gallery::Shot __VA_ARGS__}
