# Writes the R data sets used by the start-value tests as small CSV files (x, y) and fits each
# with R's nls in the parameterisation Curvalon uses, started from R's self-starting models;
# prints the estimates as stored in tests/cli/cli_start_test.cpp.
# Run: Rscript make_r_reference.R (in this folder).
options(digits = 15)
ctl <- nls.control(tol = 1e-8, maxiter = 1000, minFactor = 1e-12)
out <- function(name, x, y) write.csv(data.frame(x = x, y = y), paste0(name, ".csv"), row.names = FALSE)
# nls with the analytic gradient of the formula (deriv), so that it converges to full precision.
fitd <- function(rhs, start, d) {
  g <- deriv(rhs, names(start), function.arg = c(names(start), "x"))
  e <- as.call(c(as.name("g"), lapply(c(names(start), "x"), as.name)))
  # The tightest relative-offset tolerance that R reaches on these data.
  for (tol in c(1e-9, 1e-8, 1e-7, 1e-6)) {
    ctl$tol <- tol
    f <- try(nls(as.formula(call("~", as.name("y"), e)), data = d, start = start, control = ctl), silent = TRUE)
    if (!inherits(f, "try-error")) { attr(f, "tol") <- tol; return(f) }
  }
  stop("no convergence")
}
show <- function(name, fit) cat(name, sprintf("%.12g", coef(fit)), sprintf("SSR=%.12g", sum(resid(fit)^2)),
                                 sprintf("tol=%g", attr(fit, "tol")), "\n")

for (k in 1:5) {
  d <- Orange[Orange$Tree == k, ]
  out(paste0("orange", k), d$age, d$circumference)
  s <- coef(nls(circumference ~ SSlogis(age, Asym, xmid, scal), d))
  f <- fitd(~ C0 / (1 + exp(-(x - C1) / C2)), c(C0 = s[[1]], C1 = s[[2]], C2 = s[[3]]), data.frame(x = d$age, y = d$circumference))
  show(paste0("orange", k), f)
}

d <- Loblolly[Loblolly$Seed == 329, ]
out("loblolly329", d$age, d$height)
s <- coef(nls(height ~ SSasymp(age, Asym, R0, lrc), d))
f <- fitd(~ C0 + (C1 - C0) * exp(-exp(C2) * x), c(C0 = s[[1]], C1 = s[[2]], C2 = s[[3]]), data.frame(x = d$age, y = d$height))
show("loblolly329", f)

out("pressure", pressure$temperature, pressure$pressure)
f <- fitd(~ C0 * exp(C1 * x), c(C0 = 1, C1 = 0.02), data.frame(x = pressure$temperature, y = pressure$pressure))
show("pressure", f)

yr <- as.numeric(time(uspop)); pop <- as.numeric(uspop)
out("uspop", yr, pop)
s <- coef(nls(pop ~ SSlogis(yr, Asym, xmid, scal)))
f <- fitd(~ C0 / (1 + exp(C1 - C2 * x)), c(C0 = s[[1]], C1 = s[[2]] / s[[3]], C2 = 1 / s[[3]]), data.frame(x = yr, y = pop))
show("uspop", f)

# Chicks 1 and 5, each with the Gompertz curve and the exponential with offset (SSgompertz
# finds no start for chick 1; these starts are typed).
for (k in c(1, 5)) {
  d <- ChickWeight[ChickWeight$Chick == k, ]
  out(paste0("chick", k), d$Time, d$weight)
  xy <- data.frame(x = d$Time, y = d$weight)
  show(paste0("chick", k, "_gompertz"),
       fitd(~ C0 * exp(-exp(-C1 * (x - C2))), c(C0 = 300, C1 = 0.1, C2 = 15), xy))
  show(paste0("chick", k, "_expoffset"), fitd(~ C0 + C1 * exp(C2 * x), c(C0 = 30, C1 = 10, C2 = 0.1), xy))
}

d <- DNase[DNase$Run == 1, ]
out("dnase1", d$conc, d$density)
s <- coef(nls(density ~ SSlogis(log(conc), Asym, xmid, scal), d))
f <- fitd(~ C0 / (1 + exp(-(log(x) - C1) / C2)), c(C0 = s[[1]], C1 = s[[2]], C2 = s[[3]]), data.frame(x = d$conc, y = d$density))
show("dnase1_3", f)
s <- coef(nls(density ~ SSfpl(log(conc), A, B, xmid, scal), d))
f <- fitd(~ C0 + (C1 - C0) / (1 + exp((C2 - log(x)) / C3)), c(C0 = s[[1]], C1 = s[[2]], C2 = s[[3]], C3 = s[[4]]), data.frame(x = d$conc, y = d$density))
show("dnase1_4", f)

d <- Theoph[Theoph$Subject == 1, ]
out("theoph1", d$Time, d$conc)
s <- coef(nls(conc ~ SSfol(Dose, Time, lKe, lKa, lCl), d))
ke <- exp(s[[1]]); ka <- exp(s[[2]]); cl <- exp(s[[3]])
f <- fitd(~ C0 * (exp(-C1 * x) - exp(-C2 * x)), c(C0 = d$Dose[1] * ke * ka / cl / (ka - ke), C1 = ke, C2 = ka), data.frame(x = d$Time, y = d$conc))
show("theoph1", f)

d <- CO2[CO2$Plant == "Qn1", ]
out("co2qn1", d$conc, d$uptake)
s <- coef(nls(uptake ~ SSasympOff(conc, Asym, lrc, c0), d))
f <- fitd(~ C0 + C1 * exp(C2 * x), c(C0 = s[[1]], C1 = -s[[1]] * exp(exp(s[[2]]) * s[[3]]), C2 = -exp(s[[2]])), data.frame(x = d$conc, y = d$uptake))
show("co2qn1", f)

out("bod", BOD$Time, BOD$demand)
f <- fitd(~ C0 * (1 - exp(-C1 * x)), c(C0 = 20, C1 = 0.5), data.frame(x = BOD$Time, y = BOD$demand))
show("bod", f)

d <- Puromycin[Puromycin$state == "treated", ]
out("puromycin", d$conc, d$rate)
s <- coef(nls(rate ~ SSmicmen(conc, Vm, K), d))
f <- fitd(~ C0 * x / (C1 + x), c(C0 = s[[1]], C1 = s[[2]]), data.frame(x = d$conc, y = d$rate))
show("puromycin", f)

d <- Indometh[Indometh$Subject == 1, ]
out("indometh1", d$time, d$conc)
s <- coef(nls(conc ~ SSbiexp(time, A1, lrc1, A2, lrc2), d))
f <- fitd(~ C0 * exp(-C1 * x) + C2 * exp(-C3 * x), c(C0 = s[[1]], C1 = exp(s[[2]]), C2 = s[[3]], C3 = exp(s[[4]])), data.frame(x = d$time, y = d$conc))
show("indometh1", f)
