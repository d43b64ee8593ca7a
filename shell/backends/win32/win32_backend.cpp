#include "../../src/backend.hpp"
namespace veskaro::shell::detail {
std::unique_ptr<Backend> make_backend() { return nullptr; }
}
