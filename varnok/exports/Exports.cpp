// The C exports are defined here as their operations land.
