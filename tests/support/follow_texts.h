#pragma once
// The text tables read the given language while this lives, and Russian again after.

#include "ui_kit/i18n/kaldro_language.h"
#include "ui_kit/i18n/text_scope.h"

namespace tolvu::test {

struct FollowTexts {
    explicit FollowTexts(const kaldro::KaldroLanguage *language) { kaldro::TextScope::instance().follow(language); }
    ~FollowTexts() { kaldro::TextScope::instance().follow(nullptr); }
    FollowTexts(const FollowTexts &) = delete;
    FollowTexts &operator=(const FollowTexts &) = delete;
};

}  // namespace tolvu::test
