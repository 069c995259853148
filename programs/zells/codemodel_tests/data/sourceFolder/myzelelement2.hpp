// header of a native type
