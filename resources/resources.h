// Data compiled into the executable (nets image, endgame database
// container, pictures), found by resource name. The bytes are exactly the
// bytes of the files under resources/ (or produced by the build).
#pragma once

#include <span>
#include <string_view>

namespace corvane {

// The resource's bytes, or an empty span when no resource has that name.
std::span<const unsigned char> findResource(std::string_view name);

}  // namespace corvane
