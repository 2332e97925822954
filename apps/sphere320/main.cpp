/*
 * Runs the program with sphere320Profile; runProgram's result becomes the exit status.
 */
#include "core/program.h"

int main() { return sphere::runProgram(sphere::sphere320Profile); }
