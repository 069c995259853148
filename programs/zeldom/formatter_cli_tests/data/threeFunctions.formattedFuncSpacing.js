function one() {
    return 1;
}

function two(a, b) {
    return a + b;
}

function three() {}
