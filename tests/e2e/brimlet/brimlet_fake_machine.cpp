// brimlet's start-up and main loop on the real terminal, bound to a fake machine of two
// controllers instead of the controller object library: the terminal path (keys, colours,
// resize, exit codes) is tested end to end while the binding to the library is made elsewhere.
// Usage: brimlet_fake_machine [brimlet options...]

#include <iostream>
#include <memory>

#include "textconsole/main_loop.h"
#include "textconsole/tests/fake_model.h"

int main(int argc, char** argv) {
    const textconsole::SessionFactory factory = []() -> std::unique_ptr<textconsole::ConsoleSession> {
        return textconsole::testing::MakeDefaultSession(2);
    };
    return textconsole::BrimletMain(argc, argv, factory, std::cout, std::cerr);
}
