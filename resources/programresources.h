#pragma once
// The images compiled into the program (under ":/resources/"). They live in a static
// library, whose registration the linker drops unless something calls it: every window
// that shows them calls load() before it builds its form. Calling it again does nothing.

class ProgramResources {
public:
    static void load();
};
