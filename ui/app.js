// The page script; it makes index.html work.
