#pragma once
// Switches the C library locale (the one Qt sets from the environment, and the one printf,
// strtod and localeconv read) to a comma-decimal locale for one test and back afterwards.
// de_DE.UTF-8 is built into LOCPATH by app/tests/make_comma_locale.sh; without the Debian
// package 'locales' no such locale exists and active() is false.
#include <clocale>

namespace velmar::test {

class CommaLocale {
public:
    CommaLocale() {
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8"}) {
            if (std::setlocale(LC_ALL, name) != nullptr) {
                active_ = true;
                return;
            }
        }
    }
    ~CommaLocale() { std::setlocale(LC_ALL, "C"); }
    CommaLocale(const CommaLocale&) = delete;
    CommaLocale& operator=(const CommaLocale&) = delete;
    bool active() const { return active_; }

private:
    bool active_ = false;
};

}  // namespace velmar::test
