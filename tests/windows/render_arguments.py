"""What the tests of sphere-render.exe are given: the emulator that starts it, and the program
from each build."""
import argparse


def parser():
    arguments = argparse.ArgumentParser()
    arguments.add_argument("--emulator", required=True, help="the emulator's words, ';' between")
    arguments.add_argument("--windows", required=True)
    arguments.add_argument("--linux", required=True)
    return arguments
