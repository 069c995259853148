// source of a native type
