// brimlet: the text console on the controller object library.

#include <iostream>

#include "textconsole/main_loop.h"
#include "textconsole/model_binding.h"

int main(int argc, char** argv) {
    return textconsole::BrimletMain(argc, argv, textconsole::ModelSessionFactory(), std::cout, std::cerr);
}
