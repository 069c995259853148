.pragma library

function size() { return 42 }
