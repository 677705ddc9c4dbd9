// Small pieces of report text shared by the outputs: numbers, and bytes made printable on
// one line.
#pragma once

#include <cstdint>
#include <string>

// Appends value in decimal, as printf's "%d" writes it.
void AppendInt(std::string& out, int64_t value);

// Appends text as it is, but a control byte (C0 or DEL: a line end in a file name, say)
// shows as '?', so that each path or title stays on its line.
void AppendPrintable(std::string& out, const std::string& text);
std::string Printable(const std::string& text);
