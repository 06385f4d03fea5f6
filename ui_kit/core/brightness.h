#pragma once

namespace kaldro {

enum class Brightness { light, dark };

}  // namespace kaldro
