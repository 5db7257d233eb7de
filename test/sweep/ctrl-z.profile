# an old editor's Ctrl+Z, then more of the profile
5 1 g

100 1 g
