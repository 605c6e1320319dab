#pragma once

#include <QLatin1StringView>

// Where the running instance answers on the session bus; the names follow the program's
// reverse-DNS identifier, as the instance lock does.
namespace ControlNames {

inline constexpr QLatin1StringView service{"com.morvik.tandrel"};
inline constexpr QLatin1StringView path{"/com/morvik/tandrel"};
inline constexpr QLatin1StringView interface {
    "com.morvik.tandrel"
};
// The error a method addressed to an id that is not in the history answers with.
inline constexpr QLatin1StringView noSuchEntryError{"com.morvik.tandrel.Error.NoSuchEntry"};

} // namespace ControlNames
