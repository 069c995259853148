.pragma library
.import VyrBrisk 2.0 as VB
.import "script.js" as Script

function f() { return Script.size() }
