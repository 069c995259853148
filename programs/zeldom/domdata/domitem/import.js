.import "main.js" as Main
console.log(Main.a);
