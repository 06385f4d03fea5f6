#pragma once
// Every key the till keeps in its local stores, in one place. Preferences go to PrefsStore,
// secrets to SecureStore only.

#include <QLatin1StringView>

namespace tolvu::keys {

namespace prefs {
// The server address typed or followed.
inline constexpr QLatin1StringView coreUrl{"coreUrl"};
// The branch edge server in use: its address, its certificate's SHA-256 and its branch id.
inline constexpr QLatin1StringView branchEdgeUrl{"branchEdgeUrl"};
inline constexpr QLatin1StringView branchEdgeFingerprint{"branchEdgeFingerprint"};
inline constexpr QLatin1StringView branchEdgeRestaurant{"branchEdgeRestaurant"};
// JSON text of the till's device record.
inline constexpr QLatin1StringView tillDevice{"tillDevice"};
// The till's own branch edge from its device profile, and that edge's certificate.
inline constexpr QLatin1StringView tillEdgeUrl{"tillEdgeUrl"};
inline constexpr QLatin1StringView tillEdgeFingerprint{"tillEdgeFingerprint"};
// JSON list of order ids to send to the kitchen once paid.
inline constexpr QLatin1StringView sendAfterPayment{"sendAfterPayment"};
// The idempotency key book of money operations.
inline constexpr QLatin1StringView moneyOperationKeys{"moneyOperationKeys"};
// "computer" or "tablet"; absent means automatic.
inline constexpr QLatin1StringView screenMode{"kaldro.pos.screenMode"};
// The joined network link.
inline constexpr QLatin1StringView networkLink{"kaldro.networkLink"};
// The UI language, and its mark of a change still to push to the server.
inline constexpr QLatin1StringView language{"kaldro.lang"};
inline constexpr QLatin1StringView languagePending{"kaldro.lang.pending"};
// "light", "dark" or "system".
inline constexpr QLatin1StringView theme{"kaldro.theme"};
// The network's theme and its logo.
inline constexpr QLatin1StringView networkTheme{"kaldro.networkTheme.v2"};
inline constexpr QLatin1StringView networkThemeLogo{"kaldro.networkTheme.logo.v2"};
}  // namespace prefs

namespace secure {
// The till's device token.
inline constexpr QLatin1StringView tillDeviceToken{"tillDeviceToken"};
// The staff check-in point's device token.
inline constexpr QLatin1StringView checkinPointToken{"checkinPointToken"};
}  // namespace secure

}  // namespace tolvu::keys
