namespace wickspin::engine {}
