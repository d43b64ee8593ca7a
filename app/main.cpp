/*
 * Entry point: all start-up and the event loop live in run_application, which never returns.
 */
#include "app/run_application.hpp"

int main() {
  veskaro::run_application();
}
