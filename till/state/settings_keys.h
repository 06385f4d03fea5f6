#pragma once
// Every key the till keeps in its local stores, in one place. Preferences go to PrefsStore,
// secrets to SecureStore only.

#include <QLatin1StringView>

namespace tolvu::keys {

namespace prefs {
inline constexpr QLatin1StringView coreUrl{"coreUrl"};                              // server address typed or followed
inline constexpr QLatin1StringView branchEdgeUrl{"branchEdgeUrl"};                  // branch edge server in use
inline constexpr QLatin1StringView branchEdgeFingerprint{"branchEdgeFingerprint"};  // its certificate's SHA-256
inline constexpr QLatin1StringView branchEdgeRestaurant{"branchEdgeRestaurant"};    // branch id of that edge
inline constexpr QLatin1StringView tillDevice{"tillDevice"};                        // JSON of the till's device record
inline constexpr QLatin1StringView tillEdgeUrl{"tillEdgeUrl"};                      // the till's own edge from its profile
inline constexpr QLatin1StringView tillEdgeFingerprint{"tillEdgeFingerprint"};      // that edge's certificate
inline constexpr QLatin1StringView sendAfterPayment{"sendAfterPayment"};  // JSON list of order ids to send once paid
inline constexpr QLatin1StringView moneyOperationKeys{"moneyOperationKeys"};  // the idempotency key book
inline constexpr QLatin1StringView screenMode{"kaldro.pos.screenMode"};       // "computer", "tablet"; absent = automatic
inline constexpr QLatin1StringView networkLink{"kaldro.networkLink"};         // the joined network link
inline constexpr QLatin1StringView language{"kaldro.lang"};                   // UI language
inline constexpr QLatin1StringView languagePending{"kaldro.lang.pending"};    // language still to push to the server
inline constexpr QLatin1StringView theme{"kaldro.theme"};                     // "light", "dark" or "system"
inline constexpr QLatin1StringView networkTheme{"kaldro.networkTheme.v2"};    // the network's theme
inline constexpr QLatin1StringView networkThemeLogo{"kaldro.networkTheme.logo.v2"};  // and its logo
}  // namespace prefs

namespace secure {
inline constexpr QLatin1StringView tillDeviceToken{"tillDeviceToken"};      // the till's device token
inline constexpr QLatin1StringView checkinPointToken{"checkinPointToken"};  // the check-in point's device token
}  // namespace secure

}  // namespace tolvu::keys
