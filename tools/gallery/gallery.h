#pragma once
// The screens gallery: every screen, dialog and control registers its pictures here, and
// tools/gallery renders each of them offscreen in every form a cashier can meet (light and
// dark, Russian and Kazakh, wide and compact) into PNG files with an index page.
//
// A shot's builder gets the themed window of one form and fills it: it places widgets in
// it, or opens a dialog or sheet over it. The gallery lets the event loop settle, then grabs
// the window. Builders use the same widgets and test fixtures as the tests.

#include <QSize>
#include <QString>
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
};

std::vector<Shot> &shots();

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
