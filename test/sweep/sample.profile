# 5-14 Hz at 0.5 in double amplitude, 14-500 Hz at 5 G, 500-2000 Hz at 2 G (two lines: a step)
5     0.5  in-da
14    0.5  in-da
14    5    g
500   5    g
500   2    g
2000  2    g
