-- A module that returns nothing: require stores true.
nothing_ran = true
