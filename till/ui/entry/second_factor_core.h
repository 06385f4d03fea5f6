#pragma once
// The second-factor page's way to the server: the signed-in user's four second-factor calls
// over the REST client, and no other path of it.

#include "ui_kit/connect/screens/kaldro_second_factor.h"

#include <exception>
#include <functional>
#include <stdexcept>

namespace tolvu {

class CoreApi;

// A call of the page to a path outside its own; never sent.
class SecondFactorPathRefused : public std::logic_error {
public:
    explicit SecondFactorPathRefused(const QString &path);
};

// The get and post the page is given: they refuse any other path before it is sent.
struct SecondFactorCalls {
    kaldro::KaldroCoreSecondFactor::Get get;
    kaldro::KaldroCoreSecondFactor::Post post;
};
SecondFactorCalls secondFactorCalls(CoreApi &api);

// messageOf: the user text of a failure (the till's errorMessage in the controller's language).
kaldro::KaldroCoreSecondFactor tillSecondFactor(CoreApi &api, std::function<QString(std::exception_ptr)> messageOf);

}  // namespace tolvu
