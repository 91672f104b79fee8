-- A module found through ./?.lua: counts how often it is run.
m_runs = (m_runs or 0) + 1
return 42
