let v=1;
